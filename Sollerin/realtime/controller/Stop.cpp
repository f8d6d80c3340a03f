/*
 * Ends a session and takes its state apart in a fixed order. Outside parties are told first, then
 * the final measurements are recorded while the scope, plan and audio route still exist, and only
 * then is the session released. Devices are handed back after that, and the panel may show a
 * failure. What remains for later reading is the meter, the diagnosis and the end reason.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime_audio/LiveFeedIO.h"
#include "Sollerin/realtime_audio/LiveFeedPanel.h"
#include "Sollerin/zoom/ReceiverSettings.h"

namespace sollerin {
namespace {

// How long the meter stays readable after the end; metrics() drops it later.
constexpr double meterLifeSeconds = 900;

// Reasons outside this list, such as "expired" or "owner_lost", end the session without a failure
// notice from stop().
bool needsExplaining(const QString& reason)
{
    return isOneOf(reason, "protocol", "zoom_mic_muted", "zoom_mic_unknown", "key_unavailable", "permission_denied",
                   "stream_lost", "route_lost", "route_changed", "physical_route_required", "start_timeout",
                   "input_failed", "output_failed", "worker_lost", "worker_unavailable", "voice_failed");
}

} // namespace

// `reason` is a copy: a caller may pass a text that stopping clears.
void LiveFeedController::stop(QString reason, Notice notice) // NOLINT(performance-unnecessary-value-param)
{
    // The desk, the allowance and the room are told while the session is still there, and may ask for a stop in turn.
    if (!active() || std::exchange(stopping_, true))
        return;
    // Read now because releaseSession resets the plan before the notice is shown.
    const bool paid = plan_ && plan_->paid();

    delegatedValid_ = {};
    nextGrantCheck_ = 0;
    // Still here only when no worker was launched, so nothing was billed.
    notify(std::exchange(delegatedClose_, {}), 0.0);
    abandon(LiveProfileChange::State::cancelled);
    if (providerClose_ == ProviderClose::active)
        providerClose_ = ProviderClose::closing;
    // Must come before releaseSession, which drops the meter's scope, the plan and the route read
    // here.
    recordEnd(reason);
    if (scope_ && plan_->meetingAudio() && receiver)
        receiver->didEnd();
    if (std::exchange(checkingConsent_, false))
        desk_->end(reason);

    releaseSession(reason);
    stopping_ = false;
    if (std::exchange(ownsDevices_, false))
        devices_.stop("Live meeting ended. Check your receiver.");
    notify(onActiveChanged);
    if (notice == Notice::shown && needsExplaining(reason))
        panel_->showFailure(
            {.detail = reason, .code = textAt(diagnostic_, "audioFailure").value_or("unknown"), .paid = paid});
}

void LiveFeedController::recordEnd(const QString& reason)
{
    // On "privacy" the meter is revoked before the last sample is collected.
    if (scope_ && meter_) {
        if (reason == "privacy")
            meter_->revoke();
        collect(reason);
        meterUntil_ = now() + meterLifeSeconds;
        if (plan_->paid())
            meter_->closeReceipt(providerClose_, lastUsage_);
    }
    log(Diagnostics::Event::stop, Diagnostics::terminal(reason, deviceLoss()));
    if (const auto* route = meetingRoute()) {
        verification_ = route->verificationSummary();
        if (const auto code = route->failureCode())
            diagnostic_["audioFailure"] = *code;
    }
}

// The guards are revoked first, so late callbacks from audio or media checks can't act on a
// session that is being dismantled.
void LiveFeedController::releaseSession(const QString& reason)
{
    session_.revoke();
    labelCheck_.revoke();
    timer_.stop();
    transitionClock_.stop();
    owner_.reset();
    scope_.reset();
    end_ = 0;
    phase_ = Phase::finished;
    reason_ = reason;
    // clear() alone does not overwrite the bytes, so they are zeroed first.
    key_.fill('\0').clear();

    media_.reset();
    launching_ = false;
    baselineCount_.reset();
    awaitingTuning_.reset();
    turns_.clear();
    link_ = LiveAssistantLink();
    activity_ = LiveActivity();
    dropScreen();

    // The member is emptied before the route is stopped, so code reached from that call finds no
    // route; the pipe below is treated the same way.
    if (const auto route = std::exchange(audio_, nullptr))
        route->stop();
    if (const auto pipe = std::exchange(pipe_, nullptr))
        pipe->stop();
    silence(Floor::cleared);
    panel_->hide();
    pinned_.reset();
    profile_.reset();
    plan_.reset();
}

} // namespace sollerin
