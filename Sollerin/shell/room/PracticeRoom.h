/*
 * Declares the room in which all parts of the app meet: the window's controls, the components
 * behind them, and the state that connects the two. User actions arrive through `act`, an
 * assistant's requests through the `control` functions, and both work on the same members on the
 * main thread. Optional members mostly say whether something exists at all, such as a session, a
 * grant or a request. The order of declaration matters, because it fixes the order in which
 * members are constructed and, in reverse, destroyed.
 */
#pragma once

#include "Sollerin/avatar/FacePose.h"
#include "Sollerin/common/Reply.h"
#include "Sollerin/control/DeviceStartPeer.h"
#include "Sollerin/conversation/VoicePhase.h"
#include "Sollerin/devices/HandoverAttention.h"
#include "Sollerin/listening/InterruptionGate.h"
#include "Sollerin/listening/MeetingSignals.h"
#include "Sollerin/shell/ControlPanel.h"
#include "Sollerin/voices/HostProfile.h"
#include "Sollerin/voices/TimedSpeech.h"
#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

#include <QPointer>
#include <QUuid>
#include <set>

class QAction;

namespace sollerin {

class AppRemoval;
class AvatarFeed;
class AvatarPlaybackClock;
class BackchannelSettings;
class CharacterStudio;
class BrandControls;
class ConversationMemory;
class DeviceAudio;
class DeviceController;
class FaceController;
class GPUControls;
class GPUTrend;
class HostProfiles;
class HostProfilesPanel;
class LiveAccess;
class LiveFeedController;
class LiveVoice;
class LocalControlServer;
class LocalPreview;
class MacTrust;
class MacUpdates;
class MeetingRoutes;
class MeetingSignalsPanel;
class PersonalChatSettings;
class PortraitRenderer;
class PracticeStage;
class PresentationScreen;
class PrivateStage;
class ProfileRigPreparation;
class QualityForm;
class ReceiverSettings;
class RenderStats;
class SDKPreference;
class StatusItem;
class TimingHistory;
class ZoomSelfMicBinding;
struct ControlCall;
struct FaceContext;
struct LaunchSettings;
struct RoomConfiguration;

// The main window, and the owner of every long-lived component. Each action changes state and then refreshes the
// window from it. The sections below are named for the files that define them. Main thread.
class PracticeRoom {
public:
    // Makes the components but no controls. Until `launch` has built the window, the control
    // pointers below are null.
    PracticeRoom();
    ~PracticeRoom();

    // Builds the window and starts the room. A room check ends the process from inside.
    void launch();
    void toForeground();
    // May be called more than once; only the first call has an effect. The destructor calls it too
    // if the window was built.
    void shutdown();
    // The room keeps ownership, so the pointer is good only for as long as the room lives.
    ui::Window* window() const { return window_.get(); }

private:
    // `launch` hands the whole room to the check, which can then reach private members.
    friend class RoomCheck;

    using Peer = DeviceStartPeer;
    using Stages = QList<PracticeStage*>;

    // Wraps an operation as the action of a control or menu item.
    std::function<void()> act(void (PracticeRoom::*operation)());

    // A reference, not a copy: the settings must outlive the room. Declared first because several
    // later members are initialized from it.
    const LaunchSettings& settings_;
    // First in, last out: components hold its controls.
    std::unique_ptr<ui::Window> window_;

    // PracticeRoom.cpp: life cycle, and the components that are made on first use.
    void start();
    // Does nothing during shutdown, while a sheet is open, or without a status item to return
    // from.
    void toBackground();
    void housekeep();
    void refreshIdleTitles();
    // None of these accessors is const, because even a question may create the component. Once
    // made, it stays in its slot, and the arguments given to later calls are ignored.
    BrandControls& branding();
    GPUControls& gpuControls();
    HostProfilesPanel& profilesPanel();
    MeetingSignalsPanel& signalsPanel();
    MacTrust& trustedMac();
    LiveFeedController& liveFeed();
    LiveAccess& paidAccess();
    ReceiverSettings& receiver();
    SDKPreference& sdkPreference();

    // Set partway through `shutdown`, after the feed has been stopped. A callback that runs before
    // that point still finds it false.
    bool shuttingDown_ = false;
    bool background_ = false;
    // Repeats every half second and drives the whole of `housekeep`, not just the power hints. It
    // runs only if an avatar stage is available.
    Timer powerTimer_;

    // Layout.cpp
    void buildWindow();
    void buildTopBar();
    void buildStageRow();
    void buildStatusPanel();
    void buildSidePanel();
    void buildRequestCard();
    void buildDelegationPanel();
    void refreshBrandHeader();
    bool startsInPersonalChat() const;

    // The room does not own the controls through these pointers. They are null until the window is
    // built and are shared by the functions of all sections, so a control set in one section may
    // be read in another.
    ui::ImageView* brandIcon_ = nullptr;
    ui::Label* brandTitle_ = nullptr;
    // Segment 1 goes with personal chat and segment 0 with the mode that SDK practice needs. After
    // changing the selection in code, call `chooseMode`, as the meeting paths do.
    ui::Segmented* mode_ = nullptr;
    ui::PopUp* profile_ = nullptr;
    ui::Button* quality_ = nullptr;
    ui::Button* gpuButton_ = nullptr;
    // Whether this button is hidden also decides whether the main menu offers virtual devices.
    // That has to be settled before `buildMainMenu` runs, since the entries are not added later.
    ui::Button* devicesButton_ = nullptr;
    ui::Button* screenButton_ = nullptr;

    // Doubles as the sign that the window was built: the destructor skips `shutdown` while it is
    // null.
    PracticeStage* stage_ = nullptr;
    ui::Button* slideButton_ = nullptr;
    ui::Button* refresh_ = nullptr;
    ui::Segmented* dimension_ = nullptr;
    ui::Button* customize_ = nullptr;
    ui::Button* cameraButton_ = nullptr;
    ui::Button* demo_ = nullptr;
    ui::Button* pop_ = nullptr;

    GPUTrend* gpuTrend_ = nullptr;
    RenderStats* renderStats_ = nullptr;
    ui::Label* loading_ = nullptr;
    // Parent and anchor of the meeting path menu. Its tool tip holds the last selection's message,
    // which is copied to `help_`.
    ui::Button* routeButton_ = nullptr;
    ui::Button* budgetButton_ = nullptr;
    ui::Label* help_ = nullptr;
    ui::Label* handoverHint_ = nullptr;

    ui::View* sidePanel_ = nullptr;
    ui::Label* progress_ = nullptr;
    ui::Label* outcome_ = nullptr;
    ui::Label* note_ = nullptr;
    ui::Label* detail_ = nullptr;
    ui::Button* sample_ = nullptr;
    ui::Button* local_ = nullptr;
    ui::PopUp* provider_ = nullptr;
    ui::Button* paired_ = nullptr;
    ui::Button* pasted_ = nullptr;
    ui::Button* timing_ = nullptr;
    ui::Button* primary_ = nullptr;
    ui::Button* stop_ = nullptr;
    ui::Label* sound_ = nullptr;
    ui::Button* signalsButton_ = nullptr;
    ui::Button* profilesButton_ = nullptr;

    ui::View* requestCard_ = nullptr;
    ui::Button* dismissRequest_ = nullptr;
    ui::Label* requestTitle_ = nullptr;
    ui::Label* requestSummary_ = nullptr;
    ui::CheckBox* rememberMac_ = nullptr;
    ui::Button* consentButton_ = nullptr;
    ui::Button* withdrawRemembered_ = nullptr;
    ui::Button* startPersonal_ = nullptr;

    ui::View* delegationPanel_ = nullptr;
    ui::Label* delegationTitle_ = nullptr;
    ui::Label* delegationDetail_ = nullptr;
    ui::Button* copyHandoffButton_ = nullptr;
    ui::Button* peekButton_ = nullptr;
    ui::Button* stopStageButton_ = nullptr;
    ui::Button* withdrawButton_ = nullptr;

    // State.cpp: what follows from the stored state.
    bool personalChat() const;
    bool hasSheet() const;
    LocalHost displayedHost() const;
    ChatClient selectedClient() const;
    QString selectedClientWord() const { return chatClientWords.word(selectedClient()); }
    std::optional<HostProfile> currentProfile() const;
    QString displayName() const;
    QString memoryProfile() const;
    VoiceEngine engine() const;
    bool engineReady() const;
    bool voiceUsable() const;
    std::optional<SystemVoice> effectiveVoice() const;
    std::optional<SystemVoice> selectedVoice(LocalHost host) const;
    // Empty means that there is no phase to show, which the status item words as "idle".
    std::optional<VoicePhase> livePhase() const;
    // Keeps the wish for 3D apart from its failure: with `animated_` and `failedRig_` both true
    // this is false, yet the preference is still there for a later attempt.
    bool shows3D() const { return animated_ && !failedRig_; }
    bool wantsRig() const;
    bool wantsDrawing() const;
    bool previewReady() const;
    std::optional<double> previewFPS() const;
    // Callers go through the result without testing the pointers, so it must not contain null. A
    // stage's rig and drawing, in contrast, may be missing and have to be tested.
    Stages stages() const;

    std::optional<VoiceEngine> previewEngine_;
    std::map<QString, int> voiceTiming_;

    // Controls.cpp
    void updateControls();
    void updateTopBar();
    void updateStageRow();
    void updateChoices();
    void updateHostTitles();
    void updateStatusLine();
    void updateForDevices();
    void showStatus(const QString& text);
    void placeStatusLine();
    void showProblem(const QString& text);
    void idle();
    void showRestingControls();
    void showRestingTexts();
    void refreshGraph();

    bool statusReportsProblem_ = false;

    // Menus.cpp
    void buildMainMenu();
    void buildStatusItem();
    // Can be called at any time; it does nothing while there is no status item. Whoever changes
    // the cues, the idle motion or the background state should call it, as the menu does not
    // follow by itself.
    void updateMenu();

    // Exists only in practice-only runs, from `start` to `shutdown`. Test it before use.
    std::unique_ptr<StatusItem> menuItem_;
    // The main menu's counterpart of the status item's access entry. Null in a personal
    // presentation and outside practice-only runs.
    QAction* accessItem_ = nullptr;

    // Wiring.cpp
    void wireDevices();
    void wireSignals();
    void provideFrame(std::function<void(std::optional<QByteArray>)> completion);
    QString addressingText() const;

    // Drawer.cpp
    void mountDrawer();
    void togglePanel();
    void openUpdates();
    void showPanel(const QString& word);
    void drawPanel(ControlPanel::Page page);
    void panelAction(const QString& word);
    void openFromDrawer(const QString& word);
    void changeUpdates(const Json& request);
    void askUpdates(const QString& action);
    void refreshMaintenance();
    // An update is being installed, or something is being removed.
    bool maintaining() const;
    bool maintenanceIdle();
    // Guards the path menu and its button, and is passed to the route dispatcher as part of its
    // `active` state. It can change without notice when a sheet closes, so ask at the moment of
    // acting instead of keeping the answer.
    bool routeBusy();

    ControlPanel* drawer_ = nullptr;
    ui::Button* drawerButton_ = nullptr;
    ui::Label* updateBadge_ = nullptr;
    QString panelNote_;

    // Editors.cpp
    void openDevices();
    void withdrawDevices();
    void editGPU();
    void openProfiles();
    void openSignals();
    void openScreen();
    void closeScreen();
    void stopStage();
    void showBrand();
    void reportProblem();
    bool canEditPersonalChat() const;

    // MeetingPaths.cpp
    void showMeetingPaths();
    void selectMeetingPath(const QString& id);
    void prepareMeetingPath();
    // The common way for selecting and connecting. `params` should hold the current revision of
    // the routes. On a successful selection it also updates the mode and the help text, whereas a
    // connection leaves both to the launch and the caller.
    Reply meetingPath(const QString& action, const Json& params);
    // Runs as the dispatcher's callback rather than on its own. True does not mean that something
    // was opened: for Zoom Workplace there is nothing to launch from here.
    bool launchMeetingPath(const QString& id);
    void rehearseRoom();
    void withdrawReceiver();
    void reviewSDKPreference(const QString& action);

    // Determined once, when the room is made. A helper that becomes executable later is not
    // noticed by this room. It is only one of three conditions for offering SDK practice.
    const bool hasSDK_;

    // Avatar.cpp: which renderer each stage carries.
    struct TimedScore {
        // Pairs a score with the clock it plays against.
        Json score;
        // Weak, so that keeping the score does not prolong the playback. Lock it before use; a
        // clock that has gone yields null.
        std::weak_ptr<AvatarPlaybackClock> clock;
    };

    void configureRigs();
    void configureDrawing(PracticeStage& stage);
    void configureRig(PracticeStage& stage);
    void drawingFailed();
    void rigReported(PracticeStage& stage, bool ready);
    void changeStyle();
    bool setIdleStyle(const QString& style);
    void chooseMode();
    void retryRenderers();
    void renderStill();
    void render(std::int64_t serial);
    void playMotion(const Json& score, const std::shared_ptr<AvatarPlaybackClock>& clock);
    void stopMotion();
    std::shared_ptr<AvatarPlaybackClock> playingClock() const;

    // The user's preference for 3D, read as false if no avatar stage is available. Ask `shows3D`
    // for what can really be shown.
    bool animated_;
    bool failedDrawing_ = false;
    bool failedRig_ = false;
    bool video_ = true;
    // Numbers the renderings. It is raised before a new still is rendered and again at shutdown,
    // and `render` receives the number it is meant for.
    std::int64_t serial_ = 0;
    std::optional<TimedScore> timed_;
    Timer syncTimer_;
    Timer stillTimer_;

    // Studio.cpp: the sheets that customize the host.
    void openStudio();
    void showSavedLook();
    void editPortrait();

    std::unique_ptr<CharacterStudio> studio_;

    // Stage.cpp: the assistant's private stage.
    void wireStage();
    void grantStageTo(const Peer& peer);
    void showPeek();
    void refreshStageControls();
    QString stageSummary() const;

    // Face.cpp
    FaceContext faceContext();
    void describeFeed(FaceContext& context, const QUuid& session);
    void describeConversation(FaceContext& context);
    void updateFacePose();
    void toggleNeutralOnly();
    void toggleNaturalIdle();

    FacePose faceValues_;
    Timer faceTimer_;
    int faceRate_ = 0;
    // Stored under `avatar.neutralOnly` with the opposite meaning: a stored true gives false here,
    // and a missing key gives true. Keep the reversal in mind when saving or when setting a check
    // mark.
    bool allowCues_;
    // Reversed in the same way, from `avatar.noIdle`, but shown in the menu without a further
    // reversal.
    bool naturalIdle_;

    // Overlay.cpp
    void refreshCameraOverlay();
    // Takes the wanted state, not a change, and so can be called on each refresh. Only a real
    // change reaches the renderers or causes a new still.
    void holdEyes(bool closed);

    // The state last passed to the renderers. Changing it elsewhere would make `holdEyes` miss the
    // next real change.
    bool heldClosed_ = false;

    // Profiles.cpp
    void wireProfiles();
    bool prepareProfile(const HostProfile& profile);
    void finishWarmUp(const HostProfile& profile, bool ready);
    bool requestProfileAtBoundary(const HostProfile& profile);
    void showSelectedProfile(HostProfile profile);
    void chooseProfile();
    bool stageCanFilm(const HostProfile& profile) const;

    std::optional<HostProfile> requestedLiveProfile_;
    bool pairedProfileSession_ = false;
    std::shared_ptr<PortraitRenderer> pendingRenderer_;

    // Realtime.cpp: the room's side of a realtime voice session.
    enum class PendingProfile { refused, allowed };
    bool feedActive() const;
    void wireRealtime();
    void wireRealtimeFace();
    void wirePaidAccess();
    std::function<void()> feedStopper();
    void stopFeed();
    void editLiveBudget();
    void editMonthlyAccess();
    void toggleDiagnostics(const Reply& status);
    std::optional<HostProfile> liveIdentity(PendingProfile pending) const;
    void warmLiveProfile(const HostProfile& profile);
    bool commitLiveProfile(const HostProfile& profile);
    void abandonLiveProfile(const HostProfile& profile);

    // Apart from `lifetime_`, so that revoking it leaves the room's other guarded callbacks
    // working.
    Lifetime liveWarmUp_;

    // QualitySheet.cpp
    void editQuality();
    void saveQuality(const QualityForm& form);

    // Viewer.cpp: the rehearsal slide and the participant view.
    void requestSlide();
    void install(const QImage& slide);
    void toggleSlide();
    void newWord();
    void toggleVideo();
    void viewerAction();
    void viewerClosed();

    QString word_;
    // The slide for the current word is prepared.
    bool ready_ = false;
    bool showing_ = true;
    // Numbers the slide requests. Comparing it before and after a call shows whether that call has
    // already asked for a new slide, in which case a second request would be wasted.
    std::int64_t version_ = 0;
    // Null while there is no participant view, so test it first. `shutdown` closes the view if
    // there is one.
    ui::Window* viewer_ = nullptr;
    PracticeStage* attendee_ = nullptr;

    // Conversation.cpp: the one way into a voice session, and the actions that lead there.
    struct SessionStart {
        // The members are independent and may all be left empty, which describes a start without
        // an excerpt, a timing plan or an invitation.
        std::optional<QString> excerpt;
        std::optional<TimedSpeech> timedSpeech;
        // Asked once, when the assistant is about to start listening to the meeting.
        std::function<bool()> readerStart;
        // The control server's instance, for a signed invitation in place of a pairing code.
        std::optional<QString> offer;
    };

    // Wraps a callback so that it runs only while the present session is still the room's.
    template <typename Function>
    auto whileLive(Function function)
    {
        // The session is held weakly: a callback stored inside the session would otherwise keep it
        // alive. The outer guard covers the room's own lifetime, which the session check cannot.
        return lifetime_.guard([this, session = std::weak_ptr(live_), function](auto&&... arguments) {
            // The first test is needed because two null pointers compare equal. A callback wrapped
            // while there was no session would otherwise run whenever there is none again. The
            // second test turns away callbacks of a session that has since been replaced.
            if (live_ && live_ == session.lock())
                function(std::forward<decltype(arguments)>(arguments)...);
        });
    }

    void wireConversation();
    // Does nothing when it may not start a session.
    void begin(PracticeInput input, const SessionStart& start);
    // Separate from `begin` because that returns nothing: a caller who needs to know whether a
    // session may start has to ask here.
    bool mayBegin(PracticeInput input, const SessionStart& start);
    void labelSession(PracticeInput input, const SessionStart& start);
    void routeSession(const SessionStart& start);
    void personalizeSession(const SessionStart& start);
    void prepareSoloSession(const SessionStart& start);
    void followSession();
    void showVoiceTiming(const std::map<QString, int>& metrics);
    ConversationMemory& conversationMemory();
    void rememberConfirmedReply();
    void chooseClient();
    void useChat();
    void readCopied();
    void previewVoice();
    void stopConversation();

    // SessionState.cpp: how the window follows the session.
    void observePracticeState();
    void showPhase(VoicePhase phase);
    void endDelegation(const LiveVoice& session);
    void showMicrophoneLine(const LiveVoice& session);
    MeetingSignals::State signalState() const;

    // SpeechTiming.cpp
    bool timingAvailable() const;
    static std::optional<TimedSpeech> timingPlan(const Json& params);
    void openTiming();
    void showTiming(const TimedSpeech& plan);

    QPointer<QWidget> timingSheet_;
    std::unique_ptr<ConversationMemory> conversationMemory_;
    // The present session, or null. Other owners, such as a live grant, may keep the object alive
    // after it has left this member, so the presence of a session is judged by this pointer. Copy
    // it before a call that could clear it, as `shutdown` does.
    std::shared_ptr<LiveVoice> live_;
    std::optional<QUuid> signalPairing_;
    // A missing setting gives `natural`, while one that cannot be read gives `off`, so a damaged
    // value does not switch interruptions on.
    InterruptionGate::Mode interruptionPreference_;
    // On unless the stored value is false.
    bool acknowledgmentPreference_;
    std::unique_ptr<BackchannelSettings> idlePolicy_;

    // Grants.cpp: what the paired assistant may do, and for how long.
    struct Handoff {
        // An offer that has not been taken up yet. Unlike a live grant it has no session, and its
        // peer may still be unknown.
        ChatClient client;
        std::shared_ptr<DeviceAudio> route;
        std::optional<Peer> peer;
        // Also tells one armed handover from another: `takeUpHandoff` is given this value, so a
        // request meant for an earlier offer can be recognized.
        double expires;
        bool manageMic;
    };

    // Names one definite peer together with the session and the audio route that it may use.
    struct LiveGrant {
        // A strong reference: the session lives at least as long as the grant, even after `live_`
        // has moved on. Clearing the grant is part of letting a session go.
        std::shared_ptr<LiveVoice> session;
        std::shared_ptr<DeviceAudio> route;
        Peer peer;
        bool manageMic;
    };

    // True for an offer that is merely waiting as well as for control already taken. To learn
    // whether an assistant is at work, look at the members themselves.
    bool handedOver() const { return pendingHandoff_ || liveGrant_ || localStageOwner_; }
    bool armHandoff(const std::shared_ptr<DeviceAudio>& route, const std::optional<Peer>& peer, bool manageMic);
    void expireHandoff();
    void revokeHandoff();
    void setLiveGrant(std::optional<LiveGrant> grant);
    bool scopeMatches(const Peer& peer, const LiveVoice* session, const DeviceAudio* route) const;
    std::optional<QString> formClient() const;
    bool standaloneRequest() const;
    void grantLocalStage();
    void activateLocalControls();
    void beginPersonalAudio();
    void withdrawConsent();
    // The peer is of the selected client and still runs.
    bool isSelectedChat(const Peer& peer) const;
    // The peer is the paired controller, the owner of this Mac and the holder of the stage.
    bool holdsLocalControl(const Peer& peer) const;

    // While there is no live grant, housekeeping watches this offer's peer and withdraws consent
    // if its client quits. An offer without a peer cannot be watched in this way.
    std::optional<Handoff> pendingHandoff_;
    Timer handoffTimer_;
    // Assigned only through `setLiveGrant`.
    std::optional<LiveGrant> liveGrant_;
    // Starts at 1 and belongs to this run of the room; nothing here restores it from the defaults.
    std::int64_t policyRevision_ = 1;
    std::optional<QString> lastHandoffFailure_;
    std::optional<Peer> pairedController_;
    // While this is set and a session exists, housekeeping stops the stage as soon as its time has
    // run out.
    std::optional<Peer> localStageOwner_;
    std::optional<Peer> setupPeer_;
    // Random from the start, so an id from an earlier run does not match.
    QUuid deviceRequest_ = QUuid::createUuid();
    // Keeps housekeeping from stopping a stage that has already been withdrawn, although its
    // remaining time still reads as used up.
    bool screenWithdrawn_ = false;

    // MacRequest.cpp: the assistant asks for this Mac, and may be remembered.
    enum class Acceptance { automatic, ownerClick, ownerClickAndSave };

    void refreshTrust();
    void showMacRequest(const Peer& peer);
    void checkMacRequest(const QUuid& id, bool valid);
    void dismissHandover();
    void resetMacRequest();
    void acceptMacRequest(const Peer& peer, Acceptance acceptance);
    void autoAcceptIfTrusted();
    void dropMacOwner();
    void forgetThisMac();

    std::optional<Peer> macRequest_;
    // Watched separately from the grant. When its client quits, only the ownership is dropped
    // through `dropMacOwner`, and the grant is then judged by its own peer.
    std::optional<Peer> macOwner_;
    bool macRemembered_ = false;
    std::set<QString> knownTrust_;
    QString trustNotice_;
    std::optional<QUuid> requestWindow_;
    std::optional<QUuid> dismissedFor_;
    std::optional<QUuid> autoBinding_;
    Timer handoverWatch_;

    // HandoverCard.cpp
    enum class MicAction { start, retry, hidden };

    // Collected once and handed to the functions that draw the card and word its hint, so that
    // both start from the same facts.
    struct RequestState {
        bool request = false;
        bool dismissed = false;
        bool finished = false;
    };

    void renderHandoff();
    void takeBackControls();
    void renderRequest(const RequestState& state);
    void updateRequestCard(bool visible);
    MicAction micAction() const;
    void renderMicAction(MicAction action);
    QString requestHint(const RequestState& state) const;
    QString deviceHandoverDetail() const;
    QString localStageDetail() const;
    std::optional<Reply> guidance(const std::optional<Peer>& peer) const;
    void copyHandoffPrompt();

    HandoverAttention attention_;
    bool cardShowing_ = false;

    // HandoverCommands.cpp
    struct HandoffProgress;
    Reply handoffStatus(const Peer& peer, bool explain) const;
    // `HandoffProgress` is only declared above. That is enough for naming the return type, but
    // code that calls this needs the full definition first.
    std::optional<HandoffProgress> handoffProgress(const Peer& peer) const;
    Reply macControl(const Json& params, const Peer& peer);
    bool isOfferedControl(const Peer& peer) const;
    Reply macReceipt(const Peer& peer);
    Reply macWithdraw(const Peer& peer);
    Reply macListen(const Peer& peer);
    Reply macRequestControl(const Peer& peer);

    // LocalControl.cpp: the control socket, and the assistant's use of Zoom's mute button.
    bool takesCommands() const;
    // Starts it unless the user has switched it off.
    void resumeLocalControl();
    void startLocalControl();
    void toggleLocalControl();
    // Answers through `reply` instead of a return value, so the result can come after the call has
    // ended. `withinRequest` is taken by value and can be kept and asked again at that later time.
    void handleZoomMic(const QString& action, const Json& params, const Peer& peer, std::function<bool()> withinRequest,
                       const std::function<void(Reply)>& reply);
    bool acceptsZoomMicAction(const QString& action, const Peer& peer) const;
    bool managesZoomMic(const Peer& peer, bool muted) const;

    // Dispatch.cpp: the gates that an action passes, and the way to its owner.
    Reply control(const QString& action, const Json& params);
    // The functions from here on receive the call by reference and must not keep it beyond their
    // return. Work that finishes later needs its own copies, as `FeedRequest` has.
    Reply controlSettings(const ControlCall& call);
    Reply controlDuringFeed(const ControlCall& call);
    Reply controlSession(const ControlCall& call);
    Reply controlDevices(const ControlCall& call);
    Reply controlPresentation(const ControlCall& call);
    Reply controlWindow(const ControlCall& call);
    Reply controlWhileIdle(const ControlCall& call);
    Reply controlMaintenance(const ControlCall& call);
    Reply faceTool(const ControlCall& call);
    Reply stageTool(const ControlCall& call);
    Reply timingTool(const ControlCall& call);
    Reply signalsTool(const ControlCall& call);
    Reply screenTool(const ControlCall& call);
    Reply previewTiming(const Json& params);
    Reply arrangeWindows(const ControlCall& call);
    bool fromSelectedChat(const ControlCall& call) const;
    bool fromPersonalChat(const ControlCall& call) const;
    // As `fromPersonalChat`, and no other assistant is paired or awaited.
    bool fromOwnChat(const ControlCall& call) const;
    bool holdsConversation(const ControlCall& call) const;
    bool isUnoccupied() const;
    // Empty in two cases: nothing is pending, or the offer names no peer. Test `pendingHandoff_`
    // itself to tell them apart. `hasQuit` treats both as nobody having quit.
    std::optional<Peer> handoffPeer() const { return pendingHandoff_ ? pendingHandoff_->peer : std::nullopt; }

    // ControlChat.cpp
    Reply redeemInvitation(const ControlCall& call);
    Reply preparePairing(const ControlCall& call);
    Reply pairingReceipt(const Peer& peer);
    bool handoffFits(const Handoff& handoff) const;
    // Turns the armed handover that ends at `expires` into a live grant, when its chat is about to listen.
    bool takeUpHandoff(double expires, const Peer& peer);
    Reply memoryControl(const ControlCall& call);
    Reply personalSettingsControl(const ControlCall& call);
    Reply channelStatus() const;

    // ControlDevices.cpp
    Reply deviceAgreements() const;
    Reply deviceStatus() const;
    Reply startDevices(const ControlCall& call);

    // ControlListening.cpp
    Reply interruptionControl(const ControlCall& call);
    Reply acknowledgmentControl(const ControlCall& call);
    Reply backchannelControl(const ControlCall& call);
    Reply backchannelReport(const Peer& peer) const;
    bool mayMonitor(const Peer& peer) const;
    bool mayFilterAcknowledgments(const Peer& peer) const;
    bool listeningRulesAreLocked() const;
    void storeAcknowledgments(bool enabled);

    // ControlSettings.cpp
    RoomConfiguration configuration(LocalHost host) const;
    Reply snapshot() const;
    Reply configure(const Json& params);
    void applyConfiguration(const RoomConfiguration& wanted, const Json& params);
    Reply saveFavorite();
    Reply restoreFavorite();
    Reply controlPanel(const Json& params);
    Reply gpuTool(const ControlCall& call);
    Reply settingsTool(const ControlCall& call);
    // A check for an owner that acts later: the same run of the server, the same running chat, and `condition`.
    std::function<bool()> whileConnected(const Peer& peer, std::function<bool()> condition);

    // ControlRealtime.cpp
    // A request for a realtime session, and how the room stood when it came.
    struct FeedRequest {
        Peer peer;
        QString client;
        HostProfile identity;
        // A snapshot from the time of the request. Code that acts later has to ask the room again,
        // since a session may have begun meanwhile.
        bool idle;
        // The personal chat that a "switch" would replace.
        std::weak_ptr<LiveVoice> switchSource;
    };
    Reply realtimeTool(const ControlCall& call);
    Reply feedTool(const ControlCall& call, const FeedRequest& request);
    Reply liveTool(const ControlCall& call);
    bool feedOwnerHolds(const FeedRequest& request) const;
    Reply paidAccessTool(const ControlCall& call, const FeedRequest& request);
    bool eligibleForPaidVoice(const FeedRequest& request);
    bool readyToSwitch(const FeedRequest& request, const QString& proof) const;
    bool finishForSwitch(const FeedRequest& request, const QString& proof);

    // The components, in the order in which they are made.
    std::unique_ptr<DeviceController> devices_;
    // Receives the overlay's settings one by one; the stages then read it as a whole. Update the
    // stages only after the last setter.
    std::unique_ptr<AvatarFeed> feed_;
    std::unique_ptr<MeetingRoutes> meetingRoutes_;
    // Must stay above `workspace_`, whose construction dereferences it. Members are made in this
    // order, so swapping the two would dereference a null pointer.
    std::unique_ptr<PresentationScreen> screen_;
    std::unique_ptr<PrivateStage> workspace_;
    std::unique_ptr<MeetingSignals> meetingSignals_;
    // Made without a defaults store in a room check, which keeps the check apart from the user's
    // profiles.
    std::unique_ptr<HostProfiles> hostProfiles_;
    std::unique_ptr<PersonalChatSettings> personalSettings_;
    std::unique_ptr<FaceController> faces_;
    std::unique_ptr<TimingHistory> timingHistory_;
    std::unique_ptr<ProfileRigPreparation> rigPreparation_;
    // Has an id while it is running, which is how the menus decide between "on" and "off".
    std::unique_ptr<LocalControlServer> localServer_;
    std::unique_ptr<ZoomSelfMicBinding> zoomMicApproval_;
    std::unique_ptr<MacUpdates> updates_;
    std::unique_ptr<AppRemoval> removal_;

    // Made on first use.
    std::unique_ptr<BrandControls> branding_;
    // Like its neighbours, null until its accessor has run. Go through the accessor, and look at
    // the slot itself only to find out whether the component exists without creating it.
    std::unique_ptr<GPUControls> gpuControls_;
    std::unique_ptr<HostProfilesPanel> profilesPanel_;
    std::unique_ptr<MeetingSignalsPanel> signalsPanel_;
    std::unique_ptr<MacTrust> trustedMac_;
    std::unique_ptr<ReceiverSettings> receiver_;
    std::unique_ptr<SDKPreference> sdkPreference_;
    std::unique_ptr<LiveAccess> paidAccess_;
    // Built from the devices and the window, which are both declared earlier and so are still
    // there when the controller is destroyed.
    std::unique_ptr<LiveFeedController> liveFeed_;

    // Used only on the queue, which is declared after it and so stops first.
    std::unique_ptr<LocalPreview> renderer_;
    SerialQueue renderQueue_{"com.quorvanestudio.sollerin.room"};
    // Declared last, so it is also initialized last: no member's initializer may use it to guard a
    // callback. The destructor revokes it explicitly, before any member is destroyed.
    Lifetime lifetime_;
};

} // namespace sollerin
