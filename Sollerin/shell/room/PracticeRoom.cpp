/*
 * Creates the room, starts it, keeps it current and takes it down. The constructor only makes
 * components; `launch` builds the window, wires the components to it, and then either runs a room
 * check or goes on to `start`. From there a repeating timer drives `housekeep`, which polls for
 * changes that nobody reports. `shutdown` ends everything once, whether the window is closed or
 * the room destroyed. Optional components come into being when their accessor is first called.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/CharacterStudio.h"
#include "Sollerin/avatar/FaceController.h"
#include "Sollerin/avatar/GPUControls.h"
#include "Sollerin/avatar/LocalPreview.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/consent/MacTrust.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/listening/BackchannelSettings.h"
#include "Sollerin/listening/MeetingSignals.h"
#include "Sollerin/listening/MeetingSignalsPanel.h"
#include "Sollerin/listening/PracticeSlide.h"
#include "Sollerin/listening/TimingHistory.h"
#include "Sollerin/maintenance/AppRemoval.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/shell/AppIcon.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/shell/StatusItem.h"
#include "Sollerin/shell/room/RoomCheck.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/voices/ConversationMemory.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/voices/HostProfilesPanel.h"
#include "Sollerin/voices/ProfileRigPreparation.h"
#include "Sollerin/zoom/MeetingRoutes.h"
#include "Sollerin/zoom/ReceiverSettings.h"
#include "Sollerin/zoom/SDKPreference.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto housekeepingInterval = 500ms;

// A missing key reads as false. Settings that are on by default are therefore stored in the
// negative: without `avatar.neutralOnly`, `allowCues_` becomes true. `solo.acknowledgments` is
// stored in the positive and has to supply its own default of true.
bool stored(const QString& key)
{
    return Defaults::standard().boolean(key).value_or(false);
}

InterruptionGate::Mode storedInterruptionMode()
{
    // Only a missing choice means the default; one that cannot be read, whatever its type, turns interruptions off.
    const auto& defaults = Defaults::standard();
    if (!defaults.contains("solo.interruption"))
        return InterruptionGate::Mode::natural;
    return interruptionModeWords.parse(defaults.text("solo.interruption")).value_or(InterruptionGate::Mode::off);
}

// True only for a known client that no longer runs. With no peer, or a peer without a handoff
// client, there is nothing to judge, and the answer is false; callers withdraw access on true.
bool hasQuit(const std::optional<DeviceStartPeer>& peer)
{
    const auto client = peer ? peer->handoffClient() : std::nullopt;
    return client && !peer->stillRunning(*client);
}

// The arguments matter only on the first call and are ignored afterwards. They are passed on as
// lvalues, so nothing is moved out of the caller. There is no lock: the room is used on the main
// thread.
template <class Component, class... Arguments>
Component& madeOnce(std::unique_ptr<Component>& slot, Arguments&&... arguments)
{
    if (!slot)
        slot = std::make_unique<Component>(arguments...);
    return *slot;
}

} // namespace

// Members are initialized in the order of their declaration in the class, whatever the order of
// this list. `settings_` must precede the members that read it, and `screen_` must precede
// `workspace_`, which is built from it. A room check gives the host profiles no defaults store.
PracticeRoom::PracticeRoom()
    : settings_(launchSettings())
    , window_(std::make_unique<ui::Window>("Sollerin™ · On this Mac", QSizeF(1036, 728),
                                           ui::WindowStyle{.miniaturizable = true}))
    , hasSDK_(QFileInfo(settings_.sdkHelper).isExecutable())
    , animated_(AvatarStage::available() && stored("studioPrefers3D.v2"))
    , allowCues_(!stored("avatar.neutralOnly"))
    , naturalIdle_(!stored("avatar.noIdle"))
    , word_(PracticeSlide::choose(std::nullopt))
    , interruptionPreference_(storedInterruptionMode())
    , acknowledgmentPreference_(Defaults::standard().boolean("solo.acknowledgments").value_or(true))
    , idlePolicy_(std::make_unique<BackchannelSettings>(BackchannelSettings::load(Defaults::standard())))
    , devices_(std::make_unique<DeviceController>(Defaults::standard()))
    , feed_(std::make_unique<AvatarFeed>())
    , meetingRoutes_(std::make_unique<MeetingRoutes>(Defaults::standard()))
    , screen_(std::make_unique<PresentationScreen>(Defaults::standard()))
    , workspace_(std::make_unique<PrivateStage>(*screen_))
    , meetingSignals_(std::make_unique<MeetingSignals>(Defaults::standard(), OverlayCatalog::standard()))
    , hostProfiles_(std::make_unique<HostProfiles>(settings_.checkingRoom ? nullptr : &Defaults::standard()))
    , personalSettings_(std::make_unique<PersonalChatSettings>(Defaults::standard()))
    , faces_(std::make_unique<FaceController>())
    , timingHistory_(std::make_unique<TimingHistory>())
    , rigPreparation_(std::make_unique<ProfileRigPreparation>())
    , localServer_(std::make_unique<LocalControlServer>())
    , zoomMicApproval_(std::make_unique<ZoomSelfMicBinding>(uptime))
    , updates_(std::make_unique<MacUpdates>(Defaults::standard()))
    , removal_(std::make_unique<AppRemoval>())
{
}

PracticeRoom::~PracticeRoom()
{
    // `stage_` is still null if the window was never built, and `shutdown` relies on the window's
    // controls and stages. After an earlier shutdown the call returns at once.
    if (stage_)
        shutdown();
    // Callbacks that outlast the room must not reach it, so the guard they were wrapped with is
    // revoked at the end.
    lifetime_.revoke();
}

// The guard makes the action harmless after the room is gone, even if a menu or control still
// holds it. This is why operations are passed as member pointers rather than as bare lambdas over
// `this`.
std::function<void()> PracticeRoom::act(void (PracticeRoom::*operation)())
{
    return lifetime_.guard([this, operation] { (this->*operation)(); });
}

BrandControls& PracticeRoom::branding()
{
    return madeOnce(branding_, window(), Defaults::standard());
}

GPUControls& PracticeRoom::gpuControls()
{
    return madeOnce(gpuControls_);
}

HostProfilesPanel& PracticeRoom::profilesPanel()
{
    return madeOnce(profilesPanel_, *hostProfiles_);
}

MeetingSignalsPanel& PracticeRoom::signalsPanel()
{
    return madeOnce(signalsPanel_, *meetingSignals_);
}

MacTrust& PracticeRoom::trustedMac()
{
    return madeOnce(trustedMac_);
}

// Calling this creates the controller, even for a mere question such as `focusReview`. It takes
// the devices and the window, which must both exist by then.
LiveFeedController& PracticeRoom::liveFeed()
{
    return madeOnce(liveFeed_, *devices_, *window_);
}

LiveAccess& PracticeRoom::paidAccess()
{
    return madeOnce(paidAccess_);
}

ReceiverSettings& PracticeRoom::receiver()
{
    return madeOnce(receiver_, window());
}

SDKPreference& PracticeRoom::sdkPreference()
{
    return madeOnce(sdkPreference_, window(), Defaults::standard());
}

// The window comes first, because the menu and the wiring use its controls. `idle` follows the
// wiring and puts the room in its resting state before a check or the user sees it.
void PracticeRoom::launch()
{
    buildWindow();
    if (!settings_.checkingRoom)
        buildMainMenu();
    wireRealtime();
    wireDevices();
    wireStage();
    wireProfiles();
    wireSignals();
    wireConversation();
    if (settings_.practiceOnly && !settings_.personalPresentation)
        mountDrawer();
    idle();
    if (settings_.checkingRoom)
        RoomCheck(*this).run(settings_.args.first());
    start();
}

void PracticeRoom::start()
{
    // Cleanup runs before `exit`, while the event loop and the window still exist.
    window_->willClose = [this] {
        shutdown();
        QCoreApplication::exit();
    };
    // This callback belongs to the class, not to one room, and so can outlive the room; hence the
    // guard.
    HandoverAttention::badgeChanged = lifetime_.guard([this] {
        QApplication::setWindowIcon(appIcon({.badge = HandoverAttention::badgeShown()}));
        updateMenu();
    });
    window_->fitToScreen();
    window_->center();
    window_->content()->setFocus();

    // The status item has to be in place before `toBackground` is considered below.
    if (settings_.practiceOnly) {
        buildStatusItem();
        updateMenu();
        if (settings_.embeddedRuntime && !settings_.personalPresentation)
            updates_->start();
        refreshTrust();
        renderHandoff();
        resumeLocalControl();
    }

    if (settings_.backgroundLaunch)
        toBackground();
    else
        window_->present();
    if (settings_.personalPresentation) {
        window_->setWindowTitle("Sollerin™ · Private controls");
        viewerAction();
        // Only once the viewer is on screen, or the window manager would stack it over the controls again.
        ui::whenOnScreen(viewer_, lifetime_.guard([this] { window_->present(); }));
    }

    if (!personalChat())
        requestSlide();
    // Besides the power hints, this timer carries the checks for clients that have quit and the
    // overlay refresh.
    if (AvatarStage::available())
        powerTimer_.repeat(housekeepingInterval, [this] { housekeep(); });
    render(serial_);
}

void PracticeRoom::toForeground()
{
    if (shuttingDown_ || liveFeed().focusReview())
        return;
    background_ = false;
    screen_->setBackground(false);
    window_->present();
    updateMenu();
}

void PracticeRoom::toBackground()
{
    // Without a status item there would be no menu to bring the hidden window back, and an open
    // sheet would vanish along with its window.
    if (shuttingDown_ || !menuItem_ || hasSheet())
        return;
    background_ = true;
    screen_->setBackground(true);
    window_->hide();
    updateMenu();
}

void PracticeRoom::housekeep()
{
    if (hasQuit(macOwner_))
        dropMacOwner();
    // Devices can be handed over to an assistant that never asked for this Mac, and must not go on without it either.
    if (hasQuit(liveGrant_ ? liveGrant_->peer : handoffPeer()))
        withdrawConsent();
    // The stage ends once its session reports no time remaining. Nothing is stopped after the
    // screen has been withdrawn.
    if (localStageOwner_ && live_ && !live_->stageTimeRemaining() && !screenWithdrawn_)
        stopStage();
    if (live_ || devices_->isOn())
        refreshCameraOverlay();
    refreshGraph();
    refreshIdleTitles();
    // Sheets and panels make the room busy, and close without telling it.
    routeButton_->setEnabled(!routeBusy());

    // One reading serves all stages. A stage may carry a rig, a drawing, both or neither; the rig
    // takes the hint as a message, the drawing directly.
    const auto hint = AvatarStage::power();
    for (auto* stage : stages()) {
        if (stage->rig())
            stage->rig()->post({{"type", "power"}, {"rate", hint.fps}, {"reduce", hint.reduce}});
        if (stage->drawing())
            stage->drawing()->power(hint);
    }
}

void PracticeRoom::shutdown()
{
    // Closing the window and destroying the room both lead here, so the second call must do
    // nothing.
    if (shuttingDown_)
        return;
    resetMacRequest();
    stopFeed();
    // These accessors would create their components just to close them, which is left out where
    // they have no part. The quit event is recorded before the flush so that it is included.
    if (settings_.embeddedRuntime && !settings_.checkingRoom) {
        receiver().shutdown();
        branding().close();
        paidAccess().cancel();
        liveFeed().history().record(Diagnostics::Event::quit);
        liveFeed().history().flush();
    }
    // From here on the window can be neither brought forward nor sent to the background.
    shuttingDown_ = true;
    attention_.clear();
    faceTimer_.stop();
    // Advancing both counters makes a comparison with an earlier value fail, as
    // `launchMeetingPath` does with `version_`.
    ++serial_;
    ++version_;

    workspace_->revoke();
    signalsPanel().close();
    profilesPanel().close();
    rigPreparation_->cancel();
    localServer_->stop();
    // With the status item gone, a late `updateMenu` returns without touching anything.
    menuItem_.reset();

    screen_->stop();
    devices_->stop("App closed.");
    // The local copy keeps the session alive until `end` returns, even if a callback clears
    // `live_` meanwhile.
    if (const auto session = live_)
        session->end("Room closed.");
    stopMotion();
    powerTimer_.stop();
    for (auto* stage : stages())
        stage->disposeRenderers();
    studio_.reset();
    if (viewer_)
        viewer_->close();
}

} // namespace sollerin
