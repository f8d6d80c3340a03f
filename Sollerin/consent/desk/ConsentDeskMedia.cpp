/*
 * Runs the two steps that need audio devices: playing the introduction and listening to one
 * person. `openMedia` settles microphone permission, `beginDevices` starts a device session on the
 * pinned route, and `tick` waits for the devices and then calls `renderNotice` or `listen`. The
 * step finishes in `finishNotice` or `hear`, and both go through `closeMedia`. `media_` holds the
 * current stage and `until_` its deadline; one step runs at a time.
 */
#include "Sollerin/consent/desk/ConsentDesk.h"

#include "Sollerin/audio/MicPlayback.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

using Verdict = ConsentSpeech::Verdict;

// Covers the permission question and the device start together, as `beginDevices` does not renew
// the deadline.
constexpr double openingSeconds = 15;
constexpr double noticeSeconds = 45;
// Just inside the ledger's own limit for listening.
constexpr double inputSeconds = 29;
// Long enough for the slowest step. Opened at 100, the devices must be ready by 115 and a notice
// then ends by about 160; a device session begun at 102 lasts until 162.
constexpr double deviceSessionSeconds = 60;

ConsentLedger::Answer answerFor(Verdict verdict)
{
    using enum ConsentLedger::Answer;
    // Anything that is neither agreement nor refusal counts as uncertain, so a verdict added later
    // cannot pass for consent.
    return verdict == Verdict::agreement ? affirmative : verdict == Verdict::refusal ? refused : uncertain;
}

} // namespace

void ConsentDesk::openMedia(Media preparing)
{
    if (!pinned_ || devices_.isOn())
        return notify(onStop);
    media_ = Media::opening;
    until_ = uptime() + openingSeconds;
    render();

    // The guard drops an answer to the permission question that arrives after the media have
    // closed.
    auto answered =
        mediaLifetime_.guard([this, preparing](bool granted) { granted ? beginDevices(preparing) : notify(onStop); });
    if (const auto status = permissionStatus(Permission::microphone); status == PermissionStatus::notDetermined)
        requestPermission(Permission::microphone, answered);
    else
        answered(status == PermissionStatus::authorized);
}

void ConsentDesk::beginDevices(Media preparing)
{
    const double now = uptime();
    const double end = now + deviceSessionSeconds;
    // Everything is checked again because the user may have taken a while to answer. `verified()`
    // must precede the device call, which dereferences `pinned_`.
    const bool begun = collecting() && verified() && now < until_ &&
                       devices_.beginLivePair({.camera = false,
                                               .pinned = pinned_->route,
                                               .peer = pinned_->client,
                                               .meeting = {end, end},
                                               .consentOnly = true});
    if (!begun)
        return notify(onStop);
    // Leaving `opening` also marks the devices as ours, which `closeMedia` relies on when it
    // decides whether to stop them.
    media_ = preparing;
    render();
}

bool ConsentDesk::tick()
{
    if (!ledger_)
        return false;
    const double now = uptime();
    ledger_->expire(now);
    // Once a session is attached, only the ledger's own state matters here; the route is checked
    // in `handover` and `consume`.
    if (!ledger_->open() || attached_)
        return ledger_->open();
    if (!valid || !valid())
        return false;

    // Between steps the route is checked on every tick, and drawing picks up whatever `expire`
    // changed. During a step, the step's own functions do the checking.
    if (media_ == Media::none) {
        if (!verified())
            return false;
        render();
        return true;
    }
    if (now >= until_)
        return false;

    const bool devicesReady = devices_.isOn() && devices_.ready() && devices_.audio();
    if (devicesReady && media_ == Media::prepareInput)
        listen();
    else if (devicesReady && media_ == Media::prepareNotice && target_)
        renderNotice();
    return true;
}

void ConsentDesk::listen()
{
    const auto slot = ledger_->nextSlot();
    const auto ticket = slot ? ledger_->begin(*slot, uptime()) : std::nullopt;
    // Without a ticket the stage does not change, so later ticks try again until the deadline ends
    // the check.
    if (!ticket)
        return;
    media_ = Media::input;
    until_ = uptime() + inputSeconds;
    render();
    // Failing to start counts as an unclear answer, so the person can be asked again and the check
    // goes on.
    if (!input_.start(devices_.audio(), [this, ticket](Verdict verdict) { hear(verdict, *ticket); }))
        hear(Verdict::uncertain, *ticket);
}

void ConsentDesk::hear(Verdict verdict, const QUuid& ticket)
{
    // Taken before closing, because stopping the devices calls back into the application. An
    // answer heard on a route that no longer verifies is dropped, not recorded.
    const bool trustworthy = verified();
    closeMedia();
    if (trustworthy)
        ledger_->heard(answerFor(verdict), ticket, uptime());
    if (trustworthy && ledger_->open())
        render();
    else
        notify(onStop);
}

void ConsentDesk::renderNotice()
{
    // Changing the stage keeps the next tick from starting a second rendering.
    media_ = Media::notice;
    until_ = uptime() + noticeSeconds;
    synth_ = std::make_unique<NeuralVoice>(VoiceEngine::kokoro, target_->voiceHost());
    speech_ = std::make_shared<AvatarVoice>();
    synth_->render(intro(), speech_,
                   mediaLifetime_.guard([this, route = devices_.audio()](const std::optional<AvatarVoice::Take>& take) {
                       if (!playNotice(take, route))
                           finishNotice(false);
                   }));
}

bool ConsentDesk::playNotice(const std::optional<AvatarVoice::Take>& take, std::shared_ptr<DeviceAudio> route)
{
    // False is returned only before preparation starts, and the caller then reports the failure.
    // Later failures are reported by the callback below.
    if (!take || !collecting() || uptime() >= until_ || !verified())
        return false;
    // The device session goes on beating on this thread while the notice is converted.
    MicPlayback::prepare(std::move(route), take->samples, take->rate,
                         mediaLifetime_.guard([this](std::shared_ptr<MicPlayback> player) {
                             // Held as a member so that playback outlives this callback;
                             // `closeMedia` releases it.
                             player_ = std::move(player);
                             if (!player_ || !player_->start([this](bool played) { finishNotice(played); }))
                                 finishNotice(false);
                         }));
    return true;
}

void ConsentDesk::finishNotice(bool played)
{
    const bool delivered = played && verified();
    closeMedia();
    // Must follow `closeMedia`, which has just turned playing into failed. A failed notice does
    // not stop the check by itself; the card explains it.
    notice_ = delivered ? Notice::played : Notice::failed;
    render();
}

void ConsentDesk::closeMedia()
{
    if (notice_ == Notice::playing)
        notice_ = Notice::failed;
    else if (notice_ == Notice::pending)
        notice_ = Notice::off;

    // Revoked before anything is torn down, so that no guarded callback of this step can run into
    // the half-closed state.
    mediaLifetime_.revoke();
    input_.cancel();
    player_.reset();
    speech_.reset();
    synth_.reset();
    // Stopping the devices calls back into the application, which must already find the media closed.
    const bool ownsDevices = !isOneOf(std::exchange(media_, Media::none), Media::none, Media::opening);
    if (ownsDevices && devices_.isOn())
        devices_.stop("Local consent check ended.");
}

} // namespace sollerin
