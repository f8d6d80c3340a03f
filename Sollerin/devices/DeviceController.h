#pragma once

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/audio/DeviceLoss.h"
#include "Sollerin/common/Reply.h"
#include "Sollerin/devices/HandoffPreflight.h"
#include "Sollerin/devices/SessionSelection.h"
#include "Sollerin/video/OutputWatch.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

class QWidget;

namespace sollerin {

class AvatarDestination;
class CameraActivation;
class DeviceAudio;
class DeviceBus;
class DevicePanel;
class LiveAvatarOutput;
class SystemWatch;
struct HandoffScope;

// The one device session of the AI participant: its virtual microphone, speaker and webcam start, are supervised and
// stop together. It also carries the panel in which the user chooses them, the assistant's requests for them and their
// handover. The private sections are named for the files that define them. Main thread.
class DeviceController {
public:
    using Selection = SessionSelection;
    using Meeting = OutputWatch::Meeting;
    using FrameCompletion = std::function<void(std::optional<QByteArray>)>;

    struct Identity {
        QString name = "Your AI";
        bool showAgent = false;
        bool showModel = false;

        bool operator==(const Identity&) const = default;
    };

    struct Failure {
        DeviceLoss cause;
        QString message;
    };

    struct SoloMode {
        bool direct;
        bool keepOpen;
        SoloAddressing address;
    };

    // The pair that another component has verified.
    struct LivePair {
        bool camera;
        BlackHoleRoutes pinned;
        AudioProcessId peer;
        Meeting meeting;
        bool consentOnly = false;
    };

    struct ReviewOptions {
        // The title of the client that asks to be allowed a handover.
        std::optional<QString> handoffClient;
        // Concerns the running session in place of a staged one.
        bool activeOnly;
    };

    explicit DeviceController(Defaults& defaults);
    ~DeviceController();

    std::function<bool()> canStart;
    // Gets the button that awaits the user's answer, or null.
    std::function<void(QWidget* button)> handoverAttention;
    std::function<std::optional<QString>()> handoffClient;
    std::function<std::optional<Identity>()> handoffIdentity;
    std::function<QString()> interruptionMode = [] { return "natural"; };
    std::function<bool(const std::shared_ptr<DeviceAudio>&, bool manageMic)> grantHandoff;
    std::function<void()> revokeHandoff;
    std::function<bool()> hasAvatar;
    // Must call its completion once, on the main thread.
    std::function<void(FrameCompletion)> frame;
    std::function<std::uint64_t()> frameGeneration;
    // Gets a summary that is short enough for a button.
    std::function<void(const QString&)> changed;
    // Gets the sentence that says why the session stopped.
    std::function<void(const QString&)> interrupt;

    bool isOn() const { return !active_.isEmpty(); }
    DeviceSelection active() const { return active_; }
    bool ready() const { return ready_; }
    const std::shared_ptr<DeviceAudio>& audio() const { return audio_; }
    const std::optional<Failure>& lastFailure() const { return lastFailure_; }
    std::optional<double> avatarDeadline() const;
    bool avatarAvailable() const { return hasAvatar && hasAvatar(); }

    // Every session ends here. A loss that the audio recorded first wins over the caller's words.
    void stop(QString sentence, std::optional<DeviceLoss> failure = std::nullopt);
    bool beginLivePair(const LivePair& pair);
    bool extendLiveCamera(double until);

    void open(QWidget* window);
    bool panelOpen() const;
    SoloIdle soloIdle() const;
    // Hands the solo options to a conversation that is starting. They serve once unless they are remembered.
    SoloMode takeSoloMode();
    bool reviewAll() const;
    bool canSkipReview() const;
    bool canKeepOpen() const { return openPending_ && canSkipReview(); }
    bool confirmedZoomAudio() const;
    std::optional<QString> accessSetupState() const;

    Reply stageDevices(const Json& params);
    Reply assistantReview(const ReviewOptions& options = {});
    Reply assistantStart(const QString& ticket, const ReviewOptions& options = {});
    Reply deviceStatus() const;
    Reply assistantAgreements() const;
    Reply assistantCheck();
    // Drops the staged selection, its ticket and any pre-flight.
    void invalidateAssistantReview();

    struct CheckOptions {
        // Writes a picture of the proposal to standard output.
        bool preview;
    };
    static bool checkAddressingUI(CheckOptions options);

private:
    friend class DevicePanelCheck;

    // DeviceController.cpp: the session.
    struct Start {
        bool updatePreset;
        std::optional<Meeting> meeting;
        bool consentOnly;
    };

    void begin(const Selection& selection, const Start& start);
    bool stillOffered(const Selection& selection) const;
    std::shared_ptr<DeviceBus> makeBus(const Selection& selection);
    bool beginAudio(const Selection& selection);
    bool beginCamera(const std::optional<Meeting>& meeting);
    void paceFrames();
    void deliver(AvatarDestination& camera, const std::optional<QByteArray>& picture, double captured);
    void beat();
    bool superviseOutput();
    void announceReady();
    void stopCamera();
    void stopFor(DeviceLoss loss) { stop(message(loss), loss); }
    bool runsOn(const BlackHoleRoutes& routes, AudioProcessId peer) const;
    LiveAvatarOutput* output() const;

    Defaults& defaults_;
    std::unique_ptr<DevicePanel> panel_;
    DeviceSelection active_;
    bool ready_ = false;
    std::shared_ptr<DeviceAudio> audio_;
    std::shared_ptr<AvatarDestination> camera_;
    std::optional<Failure> lastFailure_;
    bool wasSubscribed_ = false;
    bool confirmedDuplex_ = false;
    bool localConsentOnly_ = false;
    bool openPending_ = false;
    bool soloPending_ = false;
    bool repeatSolo_ = false;
    bool updateSoloPreset_ = false;
    SoloAddressing confirmedAddress_;
    Timer pulse_;
    Timer frames_;
    double started_ = 0;
    double previous_ = 0;
    bool rendering_ = false;
    int frameSlot_ = 0;

    // AssistantRequests.cpp
    struct Review {
        // What must still hold when the ticket is shown again.
        struct Terms {
            bool reviewAll;
            bool available;
            std::optional<QString> handoffClient;
            std::shared_ptr<DeviceAudio> existingRoute;

            bool operator==(const Terms&) const = default;
        };

        QString id;
        double expires;
        Terms terms;
    };

    std::optional<Selection> currentStage() const;
    std::optional<Selection> activeSolo() const;
    Selection currentSelection() const;
    bool fits(const ReviewOptions& options) const { return options.activeOnly == isOn() && !panelOpen(); }
    Reply dropAndRefuse(Refusal refusal);

    std::optional<Selection> stagedReview_;
    std::optional<Review> reviewTicket_;

    // PanelActions.cpp
    void wirePanel();
    void close();
    void start();
    void routeChanged();
    void duplexChanged();
    void soloChanged();
    void changeMic();
    void addressChanged();
    void testChoiceChanged();
    void stopAction();
    void activate();
    void simulate();
    void editOptions();
    void clearStaging();
    bool runLocalCheck();
    void showSoloSettings(const Selection& selection);
    Selection sheetSelection() const;
    std::optional<SoloPreset> savedTest() const { return SoloPreset::load(defaults_); }
    bool proposing() const { return !isOn() && proposed_; }

    std::optional<bool> stagedOpen_;
    std::optional<SoloIdle> stagedIdle_;
    std::optional<SoloAddressing> stagedAddress_;
    bool preferOpen_ = false;
    std::unique_ptr<CameraActivation> activation_;

    // PanelRefresh.cpp
    void refresh();
    void refreshSetupButtons();
    void refreshSoloOptions();
    void refreshDevices();
    void refreshScope();
    void showScope(const QString& client, const Identity& identity);
    std::optional<QString> obstacle() const;
    QString readyStatus() const;
    void refreshHandover();
    void showStatus(const QString& text);
    bool soloChosen() const;

    bool routeAvailable_ = false;
    std::optional<bool> lastAccess_;
    std::optional<PermissionStatus> lastInput_;

    // PanelHandover.cpp
    // What the consent button would hand over, as the panel showed it.
    struct SheetChoice {
        Selection selection;
        QString client;
        bool zoomControl;
        Identity identity;
        QString interruptionMode;

        bool operator==(const SheetChoice&) const = default;
    };

    struct Handoff {
        SheetChoice choice;
        BlackHoleRoutes routes;
        AudioProcessId peer;

        bool operator==(const Handoff&) const = default;
    };

    static constexpr auto accessPromptKey = "setup.accessibilityPromptShown.v1";

    static bool trusted();
    static PermissionStatus microphone();
    std::optional<QString> client() const { return handoffClient ? handoffClient() : std::nullopt; }
    std::optional<Identity> identity() const { return handoffIdentity ? handoffIdentity() : std::nullopt; }
    void showProposal(const std::optional<Selection>& selection);
    std::optional<Handoff> handoverTarget() const;
    bool sameIdentity(const SheetChoice& choice) const;
    bool permitted(const SheetChoice& choice) const;
    void handOver();
    void finishHandover(const QUuid& id, const Handoff& target, bool allowed);
    void checkControlAccess(const Handoff& target);
    void requestAccessibility();
    void setupAccessibility();
    void watchSetup();
    enum class Recheck { ifChanged, forced };
    void checkSetup(Recheck recheck);
    void checkAccessibilityWait();
    void commitHandover(const Handoff& target);
    void changeZoomControl();
    void openPrivacy(Permission permission);
    void openAccessibilitySettings();
    void setupMicrophone();
    void revealInstalledApp();
    QString accessWaitingMessage() const;

    std::optional<Selection> proposed_;
    std::optional<SheetChoice> shownChoice_;
    HandoffPreflight<Handoff> preflight_;
    MacAccessAttempt accessAttempt_;
    Timer setupWatch_;

    std::unique_ptr<SystemWatch> systemWatch_;
    Lifetime lifetime_;
};

} // namespace sollerin
