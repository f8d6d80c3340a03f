#pragma once

#include "Sollerin/audio/MicPlayback.h"
#include "Sollerin/common/Reply.h"
#include "Sollerin/consent/Diagnostics.h"
#include "Sollerin/conversation/TurnContinuation.h"
#include "Sollerin/conversation/TurnTiming.h"
#include "Sollerin/conversation/VoicePhase.h"
#include "Sollerin/listening/BackchannelSettings.h"
#include "Sollerin/listening/InterruptionGate.h"
#include "Sollerin/listening/LiveMicrophone.h"
#include "Sollerin/listening/PracticeFloor.h"
#include "Sollerin/listening/SoloRules.h"
#include "Sollerin/video/AvatarSignalBadge.h"
#include "Sollerin/voices/HostProfile.h"
#include "Sollerin/voices/ResponseMode.h"
#include "Sollerin/voices/TimedSpeech.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

#include <QPointer>

namespace sollerin {

class DirectSpeech;
class PreparedOutput;
class InterruptionMonitor;
class NeuralVoice;
class SpeakerTurn;
class SpeechBaseline;
class VoiceBridge;
enum class SignalEffect;

// One voice conversation, from pairing to its end: it captures each question, has its bridge recognise it and pass it
// to the chat, and checks and speaks each reply. Nothing is ever retried or replayed; whatever goes wrong ends the
// session with one sentence. Main thread. The owner's callbacks may drop the session, which outlives the call.
class LiveVoice : public std::enable_shared_from_this<LiveVoice> {
public:
    using Phase = VoicePhase;
    using Client = ChatClient;
    using PracticeInput = sollerin::PracticeInput;

    // The owner's widgets, which must outlive the session. It takes over the actions of both buttons.
    struct Panel {
        ui::Label* state;
        ui::Label* message;
        ui::Label* detail;
        ui::Button* primary;
        ui::Button* stop;
        // Returns the panel to its idle state.
        std::function<void()> close;
    };

    struct Setup {
        QString code;
        Panel panel;
        bool presentation = false;
        // Replies go through a simulated meeting.
        bool sdkTest = false;
        int turnLimit = 2;
        // Absent for the launcher's voice test.
        std::optional<PracticeInput> practice;
        // The rehearsal's test word.
        std::optional<QString> challenge;
        LocalHost host = LocalHost::divu;
        Client client = Client::codex;
    };

    // Set the options and callbacks below, then call one of `start`, `offerSignedChat` and `readExcerpt`.
    static std::shared_ptr<LiveVoice> create(Setup setup);
    ~LiveVoice();

    const QString code;
    const LocalHost host;
    const Client client;
    const std::optional<PracticeInput> practice;
    const bool presentation;
    const bool sdkTest;
    const int turnLimit;

    bool ongoingRequested = false;
    bool naturalRequested = false;
    bool continuationRequested = false;
    bool reviewEveryQuestion = false;
    bool earlySpeech = false;
    std::optional<SystemVoice> selectedVoice;
    VoiceEngine selectedEngine = VoiceEngine::system;
    ResponseMode responseMode = ResponseMode::responsive;
    std::optional<TimedSpeech> timingPlan;
    std::shared_ptr<DeviceAudio> virtualRoute;
    bool soloRequested = false;
    // Zoom's microphone is kept open between replies.
    bool openRequested = false;
    SoloAddressing addressing;
    SoloIdle soloIdle = SoloIdle::twoMinutes;
    // The uptime at which the device session ends.
    std::optional<double> avatarDeadline;

    std::function<void(Phase)> onPracticeState;
    std::function<void(double level)> onSpeechLevel;
    std::function<void(const Json& score, const std::shared_ptr<AvatarPlaybackClock>&)> onAvatarPlayback;
    std::function<void()> onAvatarDrain;
    std::function<void()> onAvatarStop;
    std::function<void(const QString&)> onPrivateTurn;
    std::function<void(const QString&)> onTiming;
    std::function<void(const TimingMetrics&)> onTimingMetrics;
    std::function<void()> onConfirmedPersonalReply;
    std::function<void(const QString& reason)> onListeningFailure;
    std::function<void()> onReaderChange;
    std::function<void(const HostProfile&)> onHostProfileApplied;
    // At most once.
    std::function<void(Diagnostics::Reason)> onPersonalEnd;
    // Whether the assistant to whom the user handed over is still the current one.
    std::function<bool()> personalPeerCurrent;

    // Starting and ending
    static bool available();
    void start();
    void readExcerpt(const QString& text);
    // Shows the panel of a paired session without a bridge, in an offscreen check only.
    void previewForTest();
    void end(const QString& message);
    // The primary button's action, and the Stop or Done button's.
    void act();
    void leave();

    struct EndCircumstances {
        bool privacy = false;
        bool limit = false;
    };
    static Diagnostics::Reason personalEndReason(const QString& message, Phase phase, EndCircumstances circumstances);

    // What kind of session this is, and how it is doing
    Phase phase() const { return phase_; }
    int completed() const { return completed_; }
    bool localConversation() const { return paired() && !virtualRoute; }
    bool allowsOngoing() const;
    bool naturalLocal() const { return naturalLocal_; }
    bool directZoom() const;
    bool openZoom() const { return directZoom() && openRequested; }
    bool contextual() const;
    bool conversational() const { return contextual() || naturalLocal_; }
    bool withinPersonalChat(double now) const;
    // Present exactly while a verified paired chat is live.
    std::optional<QString> pairedAssistantTitle() const;
    bool offRecord() const { return offRecord_; }
    std::optional<QString> indicatorLanguage() const;
    std::optional<QString> defaultSpeechLanguage() const;
    bool continuousInput() const;
    Json channelActivity() const;
    AvatarSignalBadge cameraActivity();
    bool replyAudioAdvancing();

    struct BadgeInputs {
        bool connected = false;
        bool freshInput = false;
        bool reader = false;
        bool waiting = false;
        bool paused = false;
        bool playing = false;
    };
    static AvatarSignalBadge badge(Phase phase, const BadgeInputs& inputs);

    // Pairing
    static QString drawCode();
    static bool validCode(const QString& text);
    // The code, while the session may still be paired by script.
    std::optional<QString> newPairingCode() const;
    QString pairingRequest() const;
    void offerSignedChat(const QString& instance);
    bool takeInvitation(const QString& challenge, const QString& instance, const QString& clientWord);

    // Handing a personal chat over to the assistant
    bool canOfferStage() const;
    bool acceptStageHandoff();
    bool stageTimeRemaining() const;
    bool startAfterHandover();
    bool canStartPersonalAudio() const;
    bool personalVoiceActive() const;
    bool canRetryPersonalAudio() const;
    void retryPersonalAudio();
    bool readyForLiveSwitch(const QString& proof) const;
    bool finishForLiveSwitch(const QString& proof);

    // Questions
    bool finishLocalInput();
    bool discardLocalDraft();
    // Listening on the virtual speaker begins when the chat waits for a question and this one-time check agrees.
    void setReaderStart(std::function<bool()> validate);
    bool hasReaderStart() const { return static_cast<bool>(validateReaderStart_); }
    void cancelReaderStart();
    // Why the reader start was refused.
    const std::optional<QString>& listeningFailure() const { return listeningFailure_; }
    std::optional<int> soloSecondsLeft() const;
    Json addressingStatus() const;
    enum class MeterInput { microphone, virtualSpeaker };
    // The detail line while listening: the input, its level as bars, and the hint for the time left.
    static QString levelLine(MeterInput input, double level, std::optional<int> secondsLeft);

    // Replies
    struct ReplyParts {
        QString first;
        std::optional<QString> rest;
    };
    // Why the reply may not be spoken.
    static std::optional<QString> replyIssue(const QString& reply);
    // Cuts a long reply after a sentence that can be spoken while the rest is rendered.
    static ReplyParts splitReply(const QString& reply);
    // A copied reply as one line.
    static std::optional<QString> excerptLine(const QString& text);
    bool canSpeak() const;

    enum class Audience { thisMac, presentation };
    // The default output, if a reply for this audience may be played on it.
    static std::optional<AudioDeviceId> safeOutput(Audience audience);
    // The meeting client's shared-sound device, and whether the enrolled client is the one that provides it.
    static std::optional<AudioDeviceId> zoomOutput();
    static bool signedDriver();

    // Barge-in
    struct Interruptions {
        InterruptionGate::Mode mode = InterruptionGate::Mode::off;
        bool filterAcknowledgments = true;
        BackchannelSettings settings;
    };
    void configureInterruption(const Interruptions& wanted);
    bool monitoringAllowed() const;
    bool changeInterruption(InterruptionGate::Mode mode);
    bool setAcknowledgmentFilter(bool enabled);
    bool updateBackchannels(const BackchannelSettings& settings);
    InterruptionGate::Mode interruptMode() const { return interruptMode_; }
    bool acknowledgmentFilter() const { return acknowledgmentFilter_; }
    const BackchannelSettings& backchannels() const { return backchannels_; }
    Json reactionCounts() const;

    // Host profiles
    QString displayName() const;
    QString wakeName() const;
    LocalHost voiceHost() const { return profileActive_ ? profileActive_->voiceHost() : host; }
    // True when the profile was applied, or queued for the next quiet moment.
    bool installHostProfile(const HostProfile& profile);

    // Meeting signals
    bool signalSessionActive() const;
    Json meetingSignalStatus() const;
    Reply applyMeetingSignal(const QString& signal);

    // Built-in checks. The first needs an offscreen launch and widgets.
    static bool checkProfileBoundaries();
    static bool checkMeetingSignals();

private:
    friend class SessionScenarios;

    using Take = AvatarVoice::Take;

    struct Invitation {
        QString instance;
        QString challenge;
        double until;
    };

    // The time after pairing in which the user can hand the session over to the assistant.
    struct StageWindow {
        bool accepted;
        double startBy;
    };

    struct CaptureRoute {
        // A physical microphone's UID, or the virtual speaker.
        using Input = std::variant<QString, AudioDeviceId>;

        std::shared_ptr<DeviceAudio> devices;
        Input input;
        AudioDeviceId output;

        bool operator==(const CaptureRoute&) const = default;
    };

    enum class RouteUse { capture, profileChange };

    enum class ListeningBlock {
        inputPermissionRequired,
        inputPermissionDenied,
        inputPermissionRestricted,
        readerLost,
        sessionChanged,
        routeUnavailable,
        handoffExpired,
        profileChanged,
    };

    enum class TimingAccess { granted, ask, refused };

    struct CaptureFailure {
        QString description;
        // The input worked, and nobody spoke.
        bool silence;
    };

    struct ReactionCounts {
        std::int64_t ignored = 0;
        std::int64_t promoted = 0;
        std::int64_t uncertain = 0;
    };

    explicit LiveVoice(Setup setup);

    // A callback that does nothing once the session is gone, and keeps it alive while it runs.
    template <typename Function>
    auto weakly(Function function)
    {
        return [session = weak_from_this(), function = std::move(function)](auto&&... arguments) {
            if (const auto alive = session.lock())
                function(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    // LiveVoice.cpp
    void setPhase(Phase phase);
    void after(Seconds delay, std::function<void()> action);
    void endAfter(Seconds delay, const QString& message);
    void display(const QString& state, const QString& message, const QString& detail,
                 const std::optional<QString>& primary = std::nullopt);
    void writePanel(const QString& state, const QString& message, const QString& detail,
                    const std::optional<QString>& primary);
    void reportPersonalEnd(const QString& message);
    void forgetPairing();
    void stopAudio();
    void showEnd(QString message);
    void resetTurnTiming();
    void reportTimes(TurnTiming::Moment ready = {}, TurnTiming::Moment firstAudio = {});
    bool paired() const { return practice == PracticeInput::paired; }
    bool rehearsal() const { return isOneOf(practice, PracticeInput::sample, PracticeInput::mic); }
    bool privateChat() const { return localConversation() && !presentation && !sdkTest && !soloRequested; }
    bool repliesRemain() const { return ongoingLocal_ || completed_ < turnLimit; }
    bool peerCurrent() const { return personalPeerCurrent && personalPeerCurrent(); }
    bool remoteInput() const;
    bool remoteOutput() const;
    bool pairReady() const;
    SoloAddressing effectiveAddressing() const;
    bool attributionAllowed() const;
    bool authorizedToListen() const;

    // Bridge.cpp
    std::optional<QString> startRefusal() const;
    void startRehearsal();
    QStringList personalArguments();
    void attach(const QStringList& arguments, const QString& folder);
    void send(const char* action, Json members = Json::object());
    bool bridgeRunning() const;

    // Events.cpp
    void receive(const Json& event);
    bool receiveInPhase(const QString& name, const Json& event);
    bool receiveInAnyPhase(const QString& name, const Json& event);
    void rehearsalReady();
    void receipt(const QString& name, const Json& event);
    void retry(const QString& message);

    // Pairing.cpp
    void awaitPairing();
    void chatPaired(const Json& event);
    void showPairedTest(const QString& chatId);
    void showPairedChat();
    void copyRequest();

    // Actions.cpp
    void startListening();
    bool pinSharedSound();
    void askForMicrophone();
    void confirmSoloTurn();

    // Capture.cpp
    void listen();
    bool mayListen();
    bool pinCaptureRoute();
    bool enterSoloTurn();
    std::optional<CaptureRoute> observedCaptureRoute(RouteUse use) const;
    void beginCapture(std::optional<double> soloWait);
    void captureFromSpeaker(std::optional<double> soloWait);
    void captureFromMicrophone(const QString& uid, bool continuous);
    void finishCapture();
    void inputLevel(double level);
    bool recognizesEarly() const { return localConversation() && responseMode == ResponseMode::responsive; }
    void captured(int capture, const std::expected<QByteArray, CaptureFailure>& result);
    void captureFailed(const CaptureFailure& failure);
    void sendQuestion(const QByteArray& wav);
    QString recognitionNote() const;
    void continueSoloListening();

    // ReaderStart.cpp
    bool readerPending() const { return readerOpening_ || hasReaderStart(); }
    void readerWaitChanged(std::optional<bool> waiting);
    bool consumeReaderHandoff(const CaptureRoute::Input& input);
    bool checkReaderStart();
    std::optional<ListeningBlock> readerBlock() const;
    static std::optional<ListeningBlock> permissionBlock();
    void failReaderStart(ListeningBlock block);

    // Questions.cpp
    void nextInput();
    bool requiresDraftReview() const;
    bool mayHideDrafts() const { return privateChat() && !requiresDraftReview(); }
    bool reviewMiss() const;
    void draftArrived(const Json& event);
    void review(const QString& id, const QString& text);
    void finishReview(const QString& id, const QString& text, int choice, bool hideDrafts);
    void attributionPending();
    void attributionSkipped();
    void questionQueued(const QString& heard);
    void showWaitingForReply(const QString& question);
    void questionMissed(const Json& event);
    bool resumeLocalMiss(const QString& reason, Phase from);
    void listenAfter(Seconds delay);

    // Continuation.cpp
    bool continuationAllowed() const;
    bool continuationSound() const { return continuousInput() && continuationAllowed(); }
    void partEnded(const TurnContinuation::Boundary& boundary);
    void speechResumed();
    void recognizeJoined(const TurnContinuation::Boundary& boundary);
    void withdrawalConfirmed(const Json& event);
    void resolveInput(TurnContinuation::Settle settle, const std::optional<QString>& play, std::function<void()> action,
                      int attempt = 0);
    void advanceContinuousInput();

    // Playback.cpp
    void speak(const Json& event);
    void beginPreparing(const QString& id, const QString& text);
    void speakDirectly(const QString& id, const QString& text);
    void renderReply(const QString& id, const QString& text);
    void takeRendered(const QString& id, const QString& text, const ReplyParts& parts, std::optional<Take> take);
    bool playLocal(const Take& take, const QString& text, const QString& id);
    bool startPlayer(const Take& take);
    void prepareOutput();
    void showSpeaking(const QString& text);
    void measureStart(const Take& take, double ready);
    void prepareTail(const QString& rest, const QString& id);
    void continueLocal(const QString& id);
    void playbackEnded(const QString& id, bool success);
    void reportPlayed(const QString& id);
    void warmEngine();
    void dropNeuralVoice();

    // VerifiedAudio.cpp
    std::optional<Take> verifiedAudio(const Json& event) const;
    void playVerified(const Json& event, const QString& text);
    void raiseHand(const QString& id, const Json& event);
    void playHeldAudio();

    // VirtualMic.cpp
    void holdForVirtualMic(Take take, const QString& id, const QString& text, double ready);
    void reviewOutput(const QString& id, const QString& text, double ready);
    void allowOnce();
    void speakThroughVirtualMic(std::shared_ptr<MicPlayback> playback, const Json& score);
    bool floorGranted();
    void micPlaybackFinished(const QString& id, bool ok);
    void endMicPlayback(MicPlayback::Fault fault);

    // Excerpt.cpp
    TimingAccess timedAccess() const;
    void askForTimedAccess(const QString& text);
    void prepareExcerpt(const QString& text);
    void endExcerpt();

    // OutputRoute.cpp
    std::optional<AudioDeviceId> currentOutput() const;
    bool outputUnchanged() const { return outputDevice_ && outputDevice_ == currentOutput(); }

    // BargeIn.cpp
    bool backchannelsChangeable() const;
    bool watchDuringReply(const QString& id);
    void sendBackchannelPolicy();
    void yieldReply(const QString& id);
    void acknowledgmentDecided(const Json& event);
    void reactionsCounted(const Json& event);
    void forgetReactions();

    // Profiles.cpp
    const HostProfile* namingProfile() const;
    Json identityMessage(const HostProfile& profile) const;
    void trySwitchWhileQuiet();
    void startProfileHandshake();
    void finishProfileAcknowledgement(const Json& event, bool verified);
    bool profileRouteVerified() const;
    bool profileBoundaryCurrent(const std::optional<CaptureRoute>& route, bool worker, double now) const;

    // Signals.cpp
    bool onConsentedRoute() const { return consentedSignalRoute_.lock() == virtualRoute; }
    SignalEffect signalEffect(const QString& signal) const;
    void stopTurnForSignal();
    Reply pauseForSignal(const QString& signal, Phase pause);
    Reply resumeForSignal();
    Reply terminateForSignal(const QString& signal, const QString& message);

    const Panel panel_;
    const std::optional<QString> challenge_;

    Phase phase_ = Phase::opening;
    double phaseStarted_ = uptime();
    std::unique_ptr<VoiceBridge> bridge_;
    // The one pending wait; a new one replaces it.
    Timer deadline_;
    int failures_ = 0;
    int completed_ = 0;
    // Numbers the captures, so that what an abandoned one still reports can be told apart.
    int request_ = 0;
    bool ongoingLocal_ = false;
    bool naturalLocal_ = false;
    bool offRecord_ = false;
    TurnTiming timing_;

    std::optional<Invitation> invitation_;
    bool verifiedClient_ = false;
    bool assistantWaiting_ = false;
    double personalDeadline_ = 0;
    std::optional<StageWindow> stageWindow_;
    bool localVoiceAuthorized_ = false;

    std::optional<HostProfile> profileNext_;
    std::optional<HostProfile> profileSent_;
    std::optional<HostProfile> profileActive_;

    std::function<bool()> validateReaderStart_;
    std::optional<HostProfile> readerProfile_;
    bool readerOpening_ = false;
    std::optional<QString> listeningFailure_;

    LiveMicrophone microphone_;
    std::unique_ptr<SpeakerTurn> speakerTurn_;
    std::optional<CaptureRoute> pinnedCaptureRoute_;
    std::optional<double> lastInputLevel_;
    bool captureFollowsCut_ = false;
    bool missedSpeech_ = false;
    bool hideDraftsOnQueue_ = false;
    QPointer<QWidget> draftSheet_;
    TurnContinuation continuation_;
    Timer quietRetry_;

    std::optional<QString> playbackID_;
    std::optional<AudioDeviceId> outputDevice_;
    std::optional<AudioDeviceId> pinnedShare_;
    std::optional<QString> nextLanguage_;
    std::optional<QString> spokenLanguage_;
    Timer routeWatch_;
    Timer sharingWatch_;
    Timer onsetCheck_;
    PracticeFloor floor_;
    std::unique_ptr<NeuralVoice> neural_;
    // Renders the reply, or the rest of one whose first sentence is playing. Dropping it cancels the render.
    std::shared_ptr<AvatarVoice> renderer_;
    std::unique_ptr<DirectSpeech> utterance_;
    std::shared_ptr<TakePlayer> localPlayer_;
    // Runs silent while a reply for this machine's output is on its way, so that it is heard from the next cycle.
    std::unique_ptr<PreparedOutput> preparedOutput_;
    std::shared_ptr<MicPlayback> micPlayback_;
    // A reply that waits for the user's permission.
    std::optional<Take> heldTake_;
    std::optional<QString> nextLine_;
    std::optional<Take> queuedTake_;
    bool waitingForTail_ = false;
    std::weak_ptr<DeviceAudio> timedRoute_;
    std::weak_ptr<MicPlayback> observedOutput_;
    double observedPosition_ = 0;
    double lastObservedProgress_ = 0;

    InterruptionGate::Mode interruptMode_ = InterruptionGate::Mode::off;
    bool interruptScope_ = false;
    bool acknowledgmentFilter_ = true;
    BackchannelSettings backchannels_;
    std::unique_ptr<InterruptionMonitor> interruptMonitor_;
    std::unique_ptr<SpeechBaseline> baseline_;
    bool cutPending_ = false;
    double cutBadgeUntil_ = 0;
    ReactionCounts reactionCounts_;

    bool soloStarted_ = false;
    bool openStarted_ = false;
    bool waitingForName_ = false;
    std::optional<SoloAddressing> consentedAddressing_;
    std::weak_ptr<DeviceAudio> consentedSignalRoute_;
    std::optional<QString> endedBySignal_;
    SoloReplyRequest soloReply_;
    SoloMicCheck micCheck_;
    std::optional<double> quietSince_;
    double soloDeadline_ = 0;
    Timer soloTimer_;
};

} // namespace sollerin
