/*
 * Routes tool calls for preferences, metrics and profiles, and handles media control separately.
 * While a session is active, its tools answer only an authorized peer. Preference changes may need
 * the worker's agreement: the new speech values are sent, held as awaiting, and adopted when
 * onSpeechConfig sees them echoed.
 */
#include "Sollerin/realtime/LiveFeedController.h"

namespace sollerin {
namespace {

constexpr double tuningEchoSeconds = 4;

} // namespace

Reply LiveFeedController::tools(const QString& action, const Json& params, const DeviceStartPeer& peer,
                                const std::function<bool(const QString&)>& select)
{
    if (active() && !authorized(peer))
        return refuse(Refusal::denied);
    if (action == "live_preferences")
        return preferences(params);
    if (action == "live_metrics")
        return metrics(params, peer);
    if (action == "live_profile")
        return profileTool(params, select);
    return refuse(Refusal::invalid);
}

// settings_ calls adoptTuning, which can turn the change down. speechPending tells the caller that
// the worker has not yet confirmed the speech values.
Reply LiveFeedController::preferences(const Json& params)
{
    Reply reply =
        settings_.dispatch(params, active(), [this](const LiveTuning& tuning) { return adoptTuning(tuning); });
    if (!succeeded(reply))
        return reply;
    if (!settings_.current().expressive)
        clearFace();
    return merged(reply, {{"speechPending", awaitingTuning_.has_value()}});
}

// New speech values count as running only once the worker has echoed them.
bool LiveFeedController::adoptTuning(const LiveTuning& tuning)
{
    // One change at a time: a second one is turned down until the first echo has arrived, as is a
    // change during startup or a committed profile change.
    if (active() && (!listening() || change_.committed() || awaitingTuning_))
        return false;
    // Nothing needs sending when no paid session is listening or the speech values are the same.
    if (!paidListening() || tuning.speech() == tuning_.speech())
        return true;
    if (!send(merged(tuning.speech(), {{"type", "speech_config"}})))
        return false;
    awaitingTuning_ = tuning;
    configureBy_ = now() + tuningEchoSeconds;
    return true;
}

// An expired meter is dropped on the next request once no session is active. Reading needs the
// same peer that the meter belongs to.
Reply LiveFeedController::metrics(const Json& params, const DeviceStartPeer& peer)
{
    if (!active() && now() >= meterUntil_) {
        meter_.reset();
        meterOwner_.reset();
    }
    return meter_ && meterOwner_ == peer ? meter_->read(params) : refuse(Refusal::denied);
}

Reply LiveFeedController::mediaControl(const Json& params, const DeviceStartPeer& peer)
{
    if (owner_ != peer)
        return refuse(Refusal::denied);
    // With a pinned route, a forced refresh feeds takeEvidence and so may end the session; without
    // one, the callback ignores the result.
    return media_.dispatch(params, mediaInUse(), [this] {
        if (pinned_)
            inspectMedia(*pinned_, MeetingMedia::Refresh::force);
        else
            media_.refresh(std::nullopt, MeetingMedia::Refresh::force, [](const MeetingMedia::Snapshot&) {});
    });
}

} // namespace sollerin
