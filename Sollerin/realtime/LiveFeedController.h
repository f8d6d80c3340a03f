#pragma once

#include "Sollerin/consent/Diagnostics.h"
#include "Sollerin/control/DeviceStartPeer.h"
#include "Sollerin/realtime/LiveAssistantLink.h"
#include "Sollerin/realtime/LiveMeter.h"
#include "Sollerin/realtime/LivePerformance.h"
#include "Sollerin/realtime/LivePreferences.h"
#include "Sollerin/realtime/LiveProfileChange.h"
#include "Sollerin/realtime/LiveScope.h"
#include "Sollerin/realtime/LiveTurnQueue.h"
#include "Sollerin/realtime/LiveWindowContext.h"
#include "Sollerin/realtime_audio/LiveBudget.h"
#include "Sollerin/voices/AvatarVoice.h"
#include "Sollerin/zoom/MeetingMedia.h"
#include "platform/ui/Forward.h"

#include <QUuid>

namespace sollerin {

class ConsentDesk;
class DeviceController;
class LiveAudioRoute;
class LiveFeedIO;
class LiveFeedPanel;
class LiveFeedPipe;
class NeuralVoice;
class ReceiverSettings;
struct MacLivePair;

// Runs the one realtime voice session, for a meeting or for this machine, from the assistant's request through the
// user's review to its stop. A session is active exactly while it has an owner. The private sections are named for the
// files in controller/ that define them. Main thread; times are uptime.
class LiveFeedController {
public:
    enum class Phase { idle, review, armed, starting, listening, finished };
    enum class Notice { shown, none };

    // Who sends a "live_feed_" or "consent_" action, and how the application stands.
    struct Caller {
        DeviceStartPeer peer;
        // The client chosen in the main window.
        QString client;
        HostProfile profile;
        // No other conversation, handover or device session occupies the application.
        bool idle = false;
    };

    // A paid session on this machine's own devices, which the assistant starts under the monthly allowance.
    struct Delegation {
        int seconds = 0;
        DeviceStartPeer peer;
        HostProfile profile;
        std::optional<int> ceiling;
        // Finishes the running voice chat, where there is one; false refuses the start.
        std::function<bool()> handoff;
        // Whether the reservation still stands.
        std::function<bool()> current;
        // Gets the confirmed seconds, or none when the usage is unknown.
        std::function<void(std::optional<double>)> settle;
    };

    LiveFeedController(DeviceController& devices, ui::Window& mainWindow, Defaults& defaults = Defaults::standard());
    ~LiveFeedController();

    // Whether the owner may still hold the session. Without it no session is valid.
    std::function<bool()> validOwner;
    std::function<void()> revokeDelegation;
    std::function<void()> onReveal;
    std::function<void()> onActiveChanged;
    // The avatar. `express` without a cue clears the face.
    std::function<void(const std::optional<QString>&)> express;
    std::function<void(const QString&)> performCue;
    std::function<void(const QString&)> fallbackCue;
    std::function<void(float level)> motion;
    // A host switch: get the profile's avatar ready and answer with `prepared`; show it now; forget it.
    std::function<void(const HostProfile&)> onPrepare;
    std::function<bool(const HostProfile&)> onCommit;
    std::function<void(const HostProfile&)> onAbandon;
    ReceiverSettings* receiver = nullptr;
    std::function<double()> now = uptime;

    Reply dispatch(const QString& action, const Json& params, const Caller& caller);
    // "live_preferences", "live_metrics" and "live_profile". `select` asks the profile library for a profile by id.
    Reply tools(const QString& action, const Json& params, const DeviceStartPeer& peer,
                const std::function<bool(const QString& id)>& select);
    Reply mediaControl(const Json& params, const DeviceStartPeer& peer);

    bool canDelegate() const;
    // True once the start was attempted; false changes nothing.
    bool startDelegated(const Delegation& delegation);

    // A command of the panel or of the assistant; true when it took effect.
    bool control(const QString& command);
    // Every session ends here. With the notice, the panel explains a reason that is a failure.
    void stop(QString reason = "stop", Notice notice = Notice::shown);
    bool focusReview();

    bool propose(const HostProfile& profile);
    void prepared(const HostProfile& profile, bool success);
    // Records an event in the activity feed and the meter.
    void mark(const QString& kind);

    bool active() const { return owner_.has_value(); }
    bool delegated() const { return active() && delegatedValid_; }
    bool valid() const;
    bool authorized(const DeviceStartPeer& peer) const { return owner_ == peer && valid(); }
    bool listening() const { return phase_ == Phase::listening && plan_->audio(); }
    bool speaking() const { return listening() && mouth_ > audibleLevel; }
    bool awaitingChat() const { return link_.pending(); }
    bool changingHost() const { return change_.pending() && listening(); }
    // The session's token while it drives the avatar's face.
    std::optional<QUuid> performingFace() const;
    bool ownsFace(const DeviceStartPeer& peer) const;
    // The word of the avatar's badge.
    std::optional<QString> visualSignal() const;
    bool switchVoiceReady() const;
    const std::optional<HostProfile>& pinnedProfile() const { return profile_; }
    std::optional<QString> provider() const;
    // The word of the on-camera media notice.
    QString notice() const { return media_.notice(mediaInUse()); }

    const LivePreferences& settings() const { return settings_; }
    // What the running worker uses.
    const LiveTuning& tuning() const { return tuning_; }
    const MeetingMedia& media() const { return media_; }
    LiveBudget& budget() { return budget_; }
    Diagnostics& history();

    Reply status();
    Reply detailedStatus();

private:
    // The tests' way to states that the controller's own flows never reach, so that its guards against them are seen.
    friend class LiveFeedControllerProbe;

    enum class Capture { idle, pending, ready, failed };
    enum class Floor { kept, cleared };

    static constexpr float audibleLevel = 0.02F;
    static constexpr double routeCheckSeconds = 12;

    // State.cpp
    bool paidListening() const { return listening() && plan_->paid(); }
    bool outputAllowed() const { return scope_ && scope_->output(now()); }
    bool maySpeak() const { return outputAllowed() && now() < outputUntil_; }
    bool grantHolds() const { return !delegatedValid_ || delegatedValid_(); }
    bool showsAvatar() const;
    MeetingMedia::Media mediaInUse() const;
    LiveFeedIO* meetingRoute() const;
    Json playback() const;
    std::optional<DeviceLoss> deviceLoss() const;
    int secondsLeft() const;
    bool send(const Json& message);
    // A refused message ends the session.
    bool sendOrStop(const Json& message);
    // Only sessions with audio are measured and logged.
    void collect(const std::optional<QString>& finalReason = std::nullopt);
    void log(Diagnostics::Event event, Diagnostics::Reason reason = Diagnostics::Reason::none);

    // Status.cpp
    static std::optional<MeetingMedia::Route> verifiedMeetingRoute();
    bool holdsDevices() const;

    // Dispatch.cpp
    Reply dispatchConsent(const QString& action, const Json& params, const Caller& caller);
    Reply dispatchRunning(const QString& action, const Json& params);
    Reply stopAndDeny(const QString& reason);
    Reply extend(const Json& params);
    Reply followActivity(const QString& action);
    Reply relayAssistant(const Json& params);
    Reply reply(const Json& params);

    // Review.cpp
    bool isFree() const;
    Reply prepareConsent(const Json& params, const Caller& caller);
    Reply requestReview(const QString& action, const Json& params, const Caller& caller);
    Reply reviewPlan(const Json& params, const Caller& caller);
    std::optional<QString> pinRouteOrObstacle(const LivePlan& plan, const HostProfile& profile);
    bool lacksLocalVoice(const HostProfile& profile) const;
    Reply block(const QString& reason);
    Reply showReview(const std::optional<LivePlan>& plan, const Caller& caller);
    void beginReview(const std::optional<LivePlan>& plan, const DeviceStartPeer& peer, const HostProfile& profile);
    void prepare(const std::optional<LivePlan>& plan, const DeviceStartPeer& peer, const HostProfile& profile);
    void approve(const QString& text);
    void changeStoredKey(const QString& text);
    void takeKey(const std::optional<QString>& key);
    void armOnceMicrophoneIsAllowed();
    void arm();
    void awaitStart();
    bool mayStart(const Delegation& delegation, const MacLivePair& pair) const;

    // Start.cpp
    Reply start();
    void openScope();
    void startRoute();
    void launch();
    static std::shared_ptr<LiveAudioRoute> pinnedMacRoute(const std::shared_ptr<LiveFeedPipe>& pipe);
    std::optional<QString> openRoute();
    Json paidStartFields(std::int64_t remainingMs) const;
    void settleUsage(std::optional<double> seconds);

    // Tick.cpp
    void tick();
    std::optional<QString> lapse();
    void tickReview();
    void gateOnMeetingMic();
    void tickStart();
    void tickListening();
    void inspectMedia(const MeetingMedia::Route& route, MeetingMedia::Refresh when);
    void takeEvidence(const MeetingMedia::Snapshot& evidence);

    // Panel.cpp
    void refreshPanel();
    QString stateLine() const;
    QString panelText() const;
    void showRemaining();
    void showSetupStatus();
    void refreshIdentityPanel();

    // WorkerEvents.cpp
    void event(const Json& message);
    void onReady(const Json& message);
    void onActivity(const Json& message);
    void onExpression(const Json& message);
    void onFaceRequest(const Json& message);
    void onSpeech(const Json& message);
    void onSpeechConfig(const Json& message);
    void onSay(const Json& message);
    void onCaption(const Json& message);
    void onAsk(const Json& message);
    void onAskCancelled(const Json& message);
    void onAudio(const Json& message);
    void onQuestion(const Json& message);
    void onCut(const Json& message);
    void onPrivacy(const Json& message);
    void onEnd(const Json& message);

    // Output.cpp
    bool cuesEnabled() const;
    void takeLevel(float level);
    void renderLocal();
    bool play(const std::optional<AvatarVoice::Take>& take);
    void clearFace();
    void silence(Floor floor);
    bool moveFloor(const QString& word);
    bool withdrawChat();

    // Tools.cpp
    Reply preferences(const Json& params);
    bool adoptTuning(const LiveTuning& tuning);
    Reply metrics(const Json& params, const DeviceStartPeer& peer);

    // HostSwitch.cpp
    Reply profileTool(const Json& params, const std::function<bool(const QString& id)>& select);
    Reply requestSwitch(const Json& params, const std::function<bool(const QString& id)>& select);
    bool quotesSwitchState(const Json& params) const;
    Reply switchStatus() const;
    void stagePartReady(const HostProfile& profile, bool success, bool& part);
    bool stagedVoiceIsLost() const;
    bool outputIsIdle() const;
    void transitionTick();
    void handleChange(const Json& message);
    void applySwitch(const HostProfile& target);
    void abandon(LiveProfileChange::State outcome);
    void checkName();

    // WindowRelay.cpp
    Reply windowTool(const Json& params);
    Reply selectWindow();
    Reply readWindow(bool includeJPEG);
    Reply takeSnapshot();
    Reply describeWindow(const Json& params);
    void forgetReads();
    void dropScreen();

    // Stop.cpp
    void recordEnd(const QString& reason);
    void releaseSession(const QString& reason);

    DeviceController& devices_;
    LiveBudget budget_;
    LivePreferences settings_;
    MeetingMedia media_;
    LiveWindowContext window_;
    std::unique_ptr<Diagnostics> history_;
    std::unique_ptr<LiveFeedPanel> panel_;
    std::unique_ptr<ConsentDesk> desk_;
    SystemWatch inactivity_;

    // The session. From `armed` on there is always a plan, and from `starting` on a scope.
    std::optional<DeviceStartPeer> owner_;
    std::optional<HostProfile> profile_;
    std::optional<LivePlan> plan_;
    std::optional<LiveScope> scope_;
    QUuid token_ = QUuid::createUuid();
    Phase phase_ = Phase::idle;
    LiveMode mode_ = LiveMode::none;
    QString reason_ = "none";
    double end_ = 0;
    bool checkingConsent_ = false;
    bool stopping_ = false;
    Timer timer_;
    // What the last session left to explain its end.
    Json diagnostic_ = Json::object();
    std::optional<Json> verification_;

    // The provider. The key is held only between the approval and the worker's start.
    QString key_;
    bool stored_ = false;
    ProviderClose providerClose_ = ProviderClose::none;
    std::optional<double> lastUsage_;
    std::function<bool()> delegatedValid_;
    std::function<void(std::optional<double>)> delegatedClose_;
    double nextGrantCheck_ = 0;

    // The route and the worker.
    std::optional<MeetingMedia::Route> pinned_;
    bool ownsDevices_ = false;
    // The start is held until the meeting's microphone is open.
    bool launching_ = false;
    double startDeadline_ = 0;
    double lastHealth_ = 0;
    QString lastMic_;
    std::optional<int> baselineCount_;
    std::shared_ptr<LiveFeedPipe> pipe_;
    std::shared_ptr<LiveAudioRoute> audio_;
    LiveTuning tuning_;
    std::optional<LiveTuning> awaitingTuning_;
    double configureBy_ = 0;
    bool speechActive_ = false;

    // What the assistant follows.
    LiveTurnQueue turns_;
    LiveAssistantLink link_;
    LiveActivity activity_;
    std::optional<LiveMeter> meter_;
    std::optional<DeviceStartPeer> meterOwner_;
    double meterUntil_ = 0;
    std::int64_t lastVoiced_ = 0;
    bool voicedFramesGrew_ = false;

    // The host's voice and face.
    double outputUntil_ = 0;
    float mouth_ = 0;
    double levelAt_ = 0;
    LivePerformance performance_;
    std::unique_ptr<NeuralVoice> synth_;
    std::unique_ptr<NeuralVoice> warmedVoice_;
    QStringList localText_;
    bool reading_ = false;
    // The worker is owed one "local_idle".
    bool localPending_ = false;

    // A host switch.
    LiveProfileChange change_;
    Timer transitionClock_;
    std::unique_ptr<NeuralVoice> stagedVoice_;
    bool stagedFrameReady_ = false;
    bool stagedVoiceReady_ = false;
    std::optional<QString> preferredSwitch_;
    std::optional<QString> contextForSwitch_;
    QString nameMatch_ = "unknown";

    // The picked window.
    LivePlan::Window windowMode_ = LivePlan::Window::off;
    Capture capture_ = Capture::idle;
    std::optional<Reply> snapshot_;
    double snapshotExpiry_ = 0;
    std::optional<QString> briefID_;
    double briefUntil_ = 0;

    // Late answers are dropped once what they were for has ended: the session, its worker's billing, a staged voice,
    // a name check or a window selection.
    Lifetime session_;
    Lifetime closing_;
    Lifetime staging_;
    Lifetime labelCheck_;
    Lifetime vision_;
};

} // namespace sollerin
