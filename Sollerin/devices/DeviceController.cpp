/*
 * Starts, supervises and stops the one device session. begin() claims audio before the camera,
 * then a repeating beat renews the audio lease, pulses the camera and checks that the routes hold
 * and frames flow. The session counts as ready only once those checks pass, and each failure leads
 * to stop(), which clears the shared state before it tells the owner. A separate timer asks for
 * avatar pictures at the rate the quality tier allows. Callbacks may end the session in the middle
 * of a step, so the code looks again at isOn() and at the current camera.
 */
#include "Sollerin/devices/DeviceController.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/audio/SystemDeviceBus.h"
#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/video/CameraActivation.h"
#include "Sollerin/video/CameraPipe.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/core/Defaults.h"
#include "platform/system/SystemConditions.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// The startup allowance of 8 s spans about 26 beats, and a frame gap of 1.1 s is noticed by the
// fourth beat after the last frame.
constexpr auto beatInterval = 300ms;
constexpr int slotsPerSecond = 30;
constexpr double frameLifeSeconds = 0.25;
constexpr double maxFrameGapOnAirSeconds = 1.1;
constexpr double startAllowanceSeconds = 8;

// An absent cause equals none of the three, so it gives no loss, as does a cause not listed here.
std::optional<DeviceLoss> lossFor(std::optional<LiveAvatarOutput::StopCause> cause)
{
    using enum LiveAvatarOutput::StopCause;
    if (cause == heartbeat)
        return DeviceLoss::latePulse;
    if (cause == frames)
        return DeviceLoss::videoStalled;
    return cause == receiver ? std::optional(DeviceLoss::videoReceiver) : std::nullopt;
}

} // namespace

DeviceController::DeviceController(Defaults& defaults)
    : defaults_(defaults)
    , panel_(std::make_unique<DevicePanel>())
    , activation_(std::make_unique<CameraActivation>())
    , accessAttempt_{.asked = defaults.boolean(accessPromptKey).value_or(false)}
{
    // Sleep, a resigned login session and power off all end the session in the same way.
    const auto inactive = [this] { stop("Virtual devices stopped when this Mac became inactive."); };
    systemWatch_ = std::make_unique<SystemWatch>(
        SystemWatch::Callbacks{.willSleep = inactive, .sessionResigned = inactive, .willPowerOff = inactive});
    activation_->report = [this](const QString& text) { showStatus(text); };
    wirePanel();
}

DeviceController::~DeviceController() = default;

// Null both without a camera and with a CameraPipe, so the checks that use it apply only to the
// compatibility route.
LiveAvatarOutput* DeviceController::output() const
{
    return dynamic_cast<LiveAvatarOutput*>(camera_.get());
}

std::optional<double> DeviceController::avatarDeadline() const
{
    return output() ? output()->sessionDeadline() : std::nullopt;
}

bool DeviceController::extendLiveCamera(double until)
{
    return output() && output()->extendMeeting(until);
}

void DeviceController::begin(const Selection& selection, const Start& start)
{
    // The panel may have changed since the selection was made, so it is compared again before any
    // state is touched.
    if (!stillOffered(selection))
        return stop("The selected provider or installed components changed. Check Devices before starting.");

    localConsentOnly_ = start.consentOnly;
    lastFailure_.reset();
    updateSoloPreset_ = start.updatePreset;
    // From here isOn() is true, which lets stop() do its full cleanup if a device below fails to
    // open.
    active_ = selection.devices;
    started_ = previous_ = uptime();
    ready_ = false;
    refresh();
    showStatus("Checking the selected devices…");

    if (active_.intersects(DeviceSelection::audio) && !beginAudio(selection))
        return;
    if (active_.contains(DeviceSelection::webcam) && !beginCamera(start.meeting))
        return;
    // Starting a helper can take a while. That is no late beat; a lease that ran out meanwhile still fails to renew.
    previous_ = uptime();
    pulse_.repeat(beatInterval, [this] { beat(); });
    notify(changed, "Starting devices…");
    // Checks at once rather than after the first 300 ms, and may already announce the session as
    // ready.
    beat();
}

bool DeviceController::stillOffered(const Selection& selection) const
{
    const auto devices = selection.devices;
    if (selection.route != panel_->provider() || devices != panel_->selected() || devices.isEmpty())
        return false;
    if (selection.route == DeviceProviderChoice::compatibility)
        return true;
    // The native route offers no confirmed pair, so any option that depends on one rules it out.
    // Each chosen kind of device must also be installed.
    return !selection.duplex && !selection.solo && !selection.keepOpen &&
           (!devices.intersects(DeviceSelection::audio) || DeviceInstallation::audioInstalled()) &&
           (!devices.contains(DeviceSelection::webcam) || DeviceInstallation::cameraInstalled());
}

std::shared_ptr<DeviceBus> DeviceController::makeBus(const Selection& selection)
{
    if (selection.route == DeviceProviderChoice::native)
        return SystemDeviceBus::create();
    if (!selection.duplex)
        return BlackHoleAudioBus::create();

    // The flags form a chain: without a pair there is no solo mode, and without solo mode nothing
    // is kept open or remembered. A null bus therefore clears them all before beginAudio() reports
    // the failure.
    auto bus = BlackHoleAudioBus::confirmedZoomPair();
    confirmedDuplex_ = bus != nullptr;
    soloPending_ = confirmedDuplex_ && selection.solo;
    openPending_ = soloPending_ && selection.keepOpen;
    confirmedAddress_ = soloPending_ ? selection.address : SoloAddressing();
    repeatSolo_ = soloPending_ && selection.remember;
    return bus;
}

bool DeviceController::beginAudio(const Selection& selection)
{
    auto bus = makeBus(selection);
    if (!bus) {
        stop(panel_->showsCompatibility()
                 ? "Recheck both Zoom audio selections and your audio test. No verified pair is active."
                 : "The virtual audio driver is unavailable.");
        return false;
    }

    auto audio = std::make_shared<DeviceAudio>(active_, std::move(bus));
    // The audio becomes a member only once claimed, so its recorded loss must be read here; stop()
    // could not find it.
    if (!audio->acquire()) {
        const auto loss = audio->firstLoss();
        stop(loss ? message(*loss) : "Couldn’t claim audio. Check the installation or another open session.", loss);
        return false;
    }
    audio_ = std::move(audio);
    return true;
}

bool DeviceController::beginCamera(const std::optional<Meeting>& meeting)
{
    if (panel_->showsCompatibility())
        camera_ = std::make_shared<LiveAvatarOutput>(meeting);
    else
        camera_ = std::make_shared<CameraPipe>();
    // The weak pointer avoids a camera that owns itself through its callback. Comparing it with
    // camera_ ignores a late failure from a camera that has been replaced or stopped.
    camera_->failed = lifetime_.guard([this, weak = std::weak_ptr(camera_)] {
        if (const auto camera = weak.lock(); camera && camera == camera_)
            stopCamera();
    });

    if (!camera_->start()) {
        stop("The webcam helper was unavailable.");
        return false;
    }
    frameSlot_ = 0;
    frames_.repeat(Seconds(1.0 / slotsPerSecond), [this] { paceFrames(); });
    return true;
}

void DeviceController::paceFrames()
{
    if (!camera_ || !camera_->ready() || !frame)
        return;
    auto& quality = AvatarQuality::shared();
    const int rate = cameraHz(quality.tier());
    const int slot = std::exchange(frameSlot_, (frameSlot_ + 1) % slotsPerSecond);
    // At 10 Hz a picture is due in slots 0, 3, 6 and so on of 30. A rate that does not divide 30,
    // such as 20, draws nothing.
    if (rate < 1 || slotsPerSecond % rate != 0 || slot % (slotsPerSecond / rate) != 0)
        return;
    // Only one picture is drawn at a time. A slot that comes due meanwhile counts as missed, which
    // the quality control gets to know.
    if (std::exchange(rendering_, true))
        return quality.sample({.seconds = 0, .missed = true, .camera = true});

    // The time is taken at the request, so the age of a picture includes the time spent drawing
    // it.
    frame(lifetime_.guard(
        [this, weak = std::weak_ptr(camera_), captured = uptime()](const std::optional<QByteArray>& picture) {
            // A picture for a former camera is dropped. It need not clear rendering_, since stop()
            // has done so, and a new camera may be drawing by now.
            if (const auto camera = weak.lock(); camera && camera == camera_)
                deliver(*camera, picture, captured);
        }));
}

void DeviceController::deliver(AvatarDestination& camera, const std::optional<QByteArray>& picture, double captured)
{
    // Cleared even when no picture came, or no further one would be requested.
    rendering_ = false;
    const double age = uptime() - captured;
    // A picture requested at 10.00 s that arrives at 10.30 s has passed the limit of 0.25 s and is
    // counted as missed.
    const bool sent =
        picture && frameGeneration && age < frameLifeSeconds && camera.submit(*picture, captured, frameGeneration());
    AvatarQuality::shared().sample({.seconds = age, .missed = !sent, .camera = true});
}

void DeviceController::beat()
{
    if (!isOn())
        return;
    const auto renew = [this] { return !audio_ || audio_->renew(); };
    const auto cause = [this] { return audio_ ? audio_->firstLoss() : std::nullopt; };
    // The time since the last good beat is judged along with the lease. previous_ moves on only
    // after this has passed.
    if (const auto loss = pulse(uptime() - previous_, renew, cause))
        return stopFor(*loss);
    previous_ = uptime();

    if (audio_ && audio_->takeReserveWarning())
        AvatarQuality::shared().protectAudio();
    // The local copy keeps the camera alive if its pulse reports a failure and stop() releases
    // camera_. That is also why isOn() is asked again below.
    if (const auto camera = camera_)
        camera->pulse();
    if (!isOn() || !superviseOutput())
        return;

    const bool verified = !audio_ || audio_->verify();
    // Only a frame drained after this session started counts as a picture.
    const bool pictured = !camera_ || camera_->lastAvatarDrain() > started_;
    if (verified && pictured) {
        // Once a frame has arrived the gap rule holds, even before the session is ready.
        if (camera_ && uptime() - camera_->lastAvatarDrain() > maxFrameGapOnAirSeconds)
            stopFor(DeviceLoss::videoStalled);
        else if (!std::exchange(ready_, true))
            announceReady();
        return;
    }

    // The allowance covers startup only. Once ready, a route that no longer verifies ends the
    // session on the next beat.
    if (!ready_ && uptime() - started_ <= startAllowanceSeconds)
        return;
    if (!verified)
        return stop("The selected virtual audio routes could not be verified. Check both devices.",
                    DeviceLoss::routeChanged);
    const auto reason = output() ? output()->failureReason() : std::nullopt;
    stop(reason.value_or("No fresh avatar frame arrived. Check the selected camera output."), DeviceLoss::videoStalled);
}

// Answers whether the session goes on.
bool DeviceController::superviseOutput()
{
    if (!output())
        return true;
    const bool subscribed = output()->hasClients();
    if (!output()->ready() && output()->failureReason()) {
        // A failure reason goes first, so that the user reads it instead of the plainer message
        // about a lost receiver.
        stopCamera();
    } else if (std::exchange(wasSubscribed_, subscribed) != subscribed) {
        // Waiting for a first receiver is no change and goes on. Losing one that was there ends
        // the session.
        if (subscribed) {
            showStatus("A local app receives the avatar. Verify motion in OBS and select OBS Virtual Camera in Zoom.");
            notify(changed, "Live avatar");
        } else {
            stopFor(DeviceLoss::videoReceiver);
        }
    }
    return isOn();
}

void DeviceController::announceReady()
{
    // The preset is touched only after a session has proved itself, so a failed start leaves the
    // old one. Solo choices that are not to be remembered erase it.
    if (updateSoloPreset_ && confirmedDuplex_ && !reviewAll()) {
        if (repeatSolo_)
            SoloPreset{soloIdle(), openPending_, confirmedAddress_}.store(defaults_);
        else
            defaults_.remove(SoloPreset::key);
    }

    refresh();
    const bool waitingForClient = output() && !output()->hasClients();
    if (waitingForClient)
        showStatus("Live frames ready. Select Sollerin Live in OBS within two minutes, then start its virtual camera.");
    else if (output())
        showStatus("A local app receives live frames. Check the avatar in OBS before sending video.");
    else if (panel_->showsCompatibility())
        showStatus("Virtual audio ready. Choose the matching routes in Zoom. Connect a chat here and start listening.");
    else
        showStatus(
            "Choose each enabled device in the other app, then connect your chat here. Turn sharing off in the other app before stopping devices.");
    notify(changed, waitingForClient ? "Waiting · OBS" : QString("Devices  ·  %1 on").arg(active_.count()));
}

void DeviceController::stopCamera()
{
    // Read before stop(), which lets go of the camera that knows the reason.
    const auto reason = output() ? output()->failureReason() : std::nullopt;
    stop(reason.value_or(panel_->showsCompatibility()
                             ? "Live avatar output stopped. Check the OBS scene and reconnect."
                             : "The webcam connection closed. Check macOS approval and try again."),
         output() ? lossFor(output()->stopCause()) : std::nullopt);
}

void DeviceController::stop(QString sentence, std::optional<DeviceLoss> failure)
{
    notify(handoverAttention, nullptr);
    invalidateAssistantReview();
    // The owner may call back in here, and finish the session itself.
    notify(revokeHandoff);
    // Asked only after the callbacks above: if one of them has already stopped the session, this
    // call must not tear it down twice.
    if (!isOn()) {
        if (panelOpen()) {
            refresh();
            showStatus(sentence);
        }
        return;
    }

    // The audio's first loss outranks the caller's. A loss that shows only while the audio stops
    // is used when neither exists.
    auto cause = audio_ && audio_->firstLoss() ? audio_->firstLoss() : failure;
    ready_ = false;
    // Turned off before the devices are stopped, so a beat or a nested stop() finds no session.
    active_ = {};
    pulse_.stop();
    frames_.stop();
    rendering_ = false;
    // Emptied before the call, so that a failure reported during the stop no longer matches
    // camera_.
    if (const auto camera = std::exchange(camera_, nullptr))
        camera->stop();
    if (const auto audio = std::exchange(audio_, nullptr)) {
        audio->stop();
        cause = cause ? cause : audio->firstLoss();
    }
    if (cause) {
        // The caller's sentence survives only if its loss is the cause. If it blames a stalled
        // video but the audio had recorded a changed route, the message for the route is shown and
        // stored.
        sentence = cause == failure ? sentence : message(*cause);
        lastFailure_ = Failure{*cause, sentence};
    }

    clearStaging();
    confirmedDuplex_ = preferOpen_ = openPending_ = soloPending_ = wasSubscribed_ = false;
    for (auto* box : {panel_->keepOpen, panel_->solo, panel_->checkedZoom})
        box->setChecked(false);
    refresh();
    showStatus(sentence);
    // The owner hears of it last, when the flags, devices and panel already show a finished
    // session.
    notify(interrupt, sentence);
    notify(changed, "Devices…");
}

bool DeviceController::runsOn(const BlackHoleRoutes& routes, AudioProcessId peer) const
{
    // A missing audio session or a bus of another kind gives null, and so the answer is no.
    const auto* bus = audio_ ? dynamic_cast<const BlackHoleAudioBus*>(audio_->bus().get()) : nullptr;
    return bus && bus->confirmedZoomRoute() == BlackHoleAudioBus::ZoomRoute{routes, peer};
}

bool DeviceController::beginLivePair(const LivePair& pair)
{
    if (isOn() || panelOpen() || preflight_.inProgress() ||
        (!panel_->showsCompatibility() && DeviceInstallation::team()))
        return false;
    if (microphone() != PermissionStatus::authorized || (pair.camera && !avatarAvailable()))
        return false;
    // The pair was verified elsewhere, so both the routes and the peer are compared with the
    // present state before anything starts.
    if (BlackHoleRoutes::current() != pair.pinned || pair.pinned.verifiedZoomDuplexPeer() != pair.peer)
        return false;

    // Staging sets the panel to this selection, which begin() insists on. The reply can be
    // ignored, because a refusal leaves stagedReview_ empty.
    stageDevices({{"route", "compatibility"},
                  {"mic", true},
                  {"speaker", true},
                  {"webcam", pair.camera},
                  {"preferDuplex", true}});
    const auto selection = stagedReview_;
    if (!selection)
        return false;
    // The copy above is what starts; the stage must not remain for an assistant's request to use.
    invalidateAssistantReview();
    begin(*selection, {.updatePreset = false, .meeting = pair.meeting, .consentOnly = pair.consentOnly});
    // makeBus() looks up the confirmed pair by itself, so the bus it opened is checked against the
    // pinned one. A different pair is stopped at once.
    if (runsOn(pair.pinned, pair.peer))
        return true;
    stop("The verified pair changed.");
    return false;
}

} // namespace sollerin
