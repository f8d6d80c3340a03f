/*
 * Routes each request to the live session, after checking who asks and whether the session still
 * holds. `dispatch` deals with consent, cost, status and starting, and passes what needs a
 * listening session to `dispatchRunning`, which splits it between paid and local sessions.
 * Requests that fit no branch are denied. Handlers that find the session broken end it through
 * `stopAndDeny`, or call `stop` and return their own reply.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime_audio/LiveAudioRoute.h"
#include "Sollerin/realtime_audio/LiveKey.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "platform/core/Text.h"

namespace sollerin {
namespace {

constexpr qsizetype maxReplyUtf16Units = 280;

// The "action" of a request that has no other parameter.
std::optional<QString> soleAction(const Json& params)
{
    // Further parameters make the request invalid instead of being ignored.
    return params.size() == 1 ? textAt(params, "action") : std::nullopt;
}

} // namespace

Reply LiveFeedController::dispatch(const QString& action, const Json& params, const Caller& caller)
{
    // The caller must be the running client that its peer was handed to, and while a session is
    // active, its owner.
    if (caller.peer.handoffClient() != caller.client || !caller.peer.stillRunning(caller.client) ||
        (active() && owner_ != caller.peer))
        return refuse(Refusal::denied);
    // Expiry comes before the validity check, so that a late request ends the session as "expired"
    // and not as "changed". The request itself is then still judged below.
    if (active() && now() >= end_)
        stop("expired");
    if (active() && (!valid() || profile_ != caller.profile))
        return stopAndDeny("changed");

    if (action.startsWith("consent_"))
        return dispatchConsent(action, params, caller);
    if (action == "live_feed_cost")
        return budget_.quote(params);
    if (action == "live_feed_configure")
        return budget_.configure(params);
    if (action == "live_feed_status" && (params.empty() || (params.size() == 1 && boolAt(params, "explain") == true))) {
        // Looked up again on every status request, since the stored key can change between two of
        // them.
        stored_ = LiveKey::exists();
        return params.empty() ? status() : detailedStatus();
    }
    if (isOneOf(action, "live_feed_request", "live_feed_key"))
        return requestReview(action, params, caller);

    // Without an active session or a sole action, a control request falls through to the denial at
    // the end.
    if (const auto command = soleAction(params); action == "live_feed_control" && active() && command)
        return control(*command) ? status() : refuse(Refusal::denied);
    if (action == "live_feed_start" && params.empty() && phase_ == Phase::armed)
        return start();
    if (phase_ == Phase::listening && scope_->valid(now()))
        return dispatchRunning(action, params);
    return refuse(Refusal::denied);
}

Reply LiveFeedController::dispatchConsent(const QString& action, const Json& params, const Caller& caller)
{
    if (action == "consent_status" && params.empty())
        return desk_->status(caller.peer);
    if (action == "consent_prepare")
        return prepareConsent(params, caller);
    // During a session, consent can be controlled only while that session is checking it.
    if (action != "consent_control" || (active() && !checkingConsent_))
        return refuse(Refusal::denied);

    Reply reply = desk_->control(params, caller.peer);
    // Any successful action but "retry" settles the check, so the session that was making it ends.
    if (succeeded(reply) && textAt(params, "action") != "retry" && checkingConsent_)
        stop();
    return reply;
}

Reply LiveFeedController::dispatchRunning(const QString& action, const Json& params)
{
    if (action == "live_feed_window")
        return windowTool(params);

    if (plan_->paid()) {
        if (action == "live_feed_extend")
            return extend(params);
        // A missing action equals none of the three words, so the action has a value when it is
        // dereferenced below.
        if (action == "live_feed_activity" && isOneOf(soleAction(params), "status", "next", "withdraw"))
            return followActivity(*soleAction(params));
        if (action == "live_feed_assistant")
            return relayAssistant(params);
    } else if (mode_ == LiveMode::local) {
        if (action == "live_feed_next" && params.empty()) {
            // When there is no question to hand out, the caller gets the status instead of a
            // denial.
            const auto question = turns_.next(now(), plan_->floor == LivePlan::Floor::listen);
            return question ? *question : status();
        }
        if (action == "live_feed_reply")
            return reply(params);
    }
    return refuse(Refusal::denied);
}

Reply LiveFeedController::stopAndDeny(const QString& reason)
{
    // A deadline that has passed outweighs the reason given.
    stop(now() >= end_ ? "expired" : reason);
    return refuse(Refusal::denied);
}

// The route, the camera and the worker each have a deadline of their own. Once one of them has moved, the others must
// follow or the session must end.
Reply LiveFeedController::extend(const Json& params)
{
    if (change_.committed() || providerClose_ != ProviderClose::active)
        return refuse(Refusal::denied);
    if (!grantHolds())
        return stopAndDeny("owner_lost");
    if (!valid())
        return refuse(Refusal::denied);

    const bool carrySpeech = plan_->floor == LivePlan::Floor::conversation && outputAllowed();
    // Work on a copy: `scope_` and `end_` keep their old values until the route, the camera and
    // the worker have all accepted the new deadline.
    LiveScope extended = *scope_;
    // The audio route moves inside this call. If the extension is refused with time left, the
    // session goes on under its old deadline.
    if (!extended.extend(params, now(), [&](double deadline) { return audio_->extend(deadline, carrySpeech); }))
        return now() >= end_ ? stopAndDeny("expired") : refuse(Refusal::stale);
    // From here on the route has moved, so a failure ends the session instead of merely refusing
    // the request.
    if (!grantHolds() || !valid())
        return stopAndDeny("owner_lost");
    if (plan_->avatar && !devices_.extendLiveCamera(extended.deadline()))
        return stopAndDeny("route_lost");
    // The worker gets a duration, not a clock time: 12.5 seconds left are sent as 12500. Less than
    // a millisecond is cut to 0 and counts as lost.
    const auto remainingMs = std::int64_t((extended.deadline() - now()) * 1000);
    if (now() >= end_ || remainingMs <= 0 || !send({{"type", "extend"}, {"remainingMs", remainingMs}}))
        return stopAndDeny("route_lost");

    scope_ = extended;
    end_ = extended.deadline();
    if (carrySpeech)
        outputUntil_ = end_;
    mark("extended");
    tick();
    return detailedStatus();
}

Reply LiveFeedController::followActivity(const QString& action)
{
    if (action == "withdraw") {
        // Revoked before the worker is told, so that it holds even if sending fails.
        meter_->revoke();
        if (activity_.isOn() && !sendOrStop({{"type", "withdraw_activity"}}))
            return refuse(Refusal::denied);
    }
    return activity_.take(action, now());
}

Reply LiveFeedController::relayAssistant(const Json& params)
{
    Reply reply = link_.control(params, now(), [this](const Json& message) { return send(message); });
    if (reply == refuse(Refusal::unavailable))
        stop("backpressure");
    // Empty after a failed request, so none of the branches below records something that did not
    // happen.
    const auto action = succeeded(reply) ? textAt(params, "action") : std::nullopt;

    // A "next" that brought no turn does not count as reading.
    if (action == "next" && hasKey(reply, "turn")) {
        performance_.read(now());
    } else if (action == "answer") {
        performance_.returning(now());
        mark("answered");
    } else if (action == "decline") {
        performance_.unavailable(now());
        mark("declined");
    } else if (action == "withdraw") {
        performance_.clearChat();
        clearFace();
        mark("assistant_withdrawn");
    }
    return reply;
}

Reply LiveFeedController::reply(const Json& params)
{
    const QString text = textAt(params, "text").value_or("");
    const auto turn = textAt(params, "turn");
    // Consuming the turn must stay the last test, because it marks the question as done. The tests
    // before it stop the evaluation, so a refused reply leaves the question open. The length
    // counts UTF-16 units: an emoji outside the basic plane takes 2, so 140 of them fill the
    // limit.
    if (params.size() != 2 || !turn || text.isEmpty() || text.size() > maxReplyUtf16Units ||
        hasControlCharacter(text) || !outputAllowed() || synth_ || speaking() || !turns_.consume(*turn, now()))
        return refuse(Refusal::denied);

    // While this is set, the test above refuses a second reply.
    synth_ = std::make_unique<NeuralVoice>(VoiceEngine::kokoro, profile_->voiceHost());
    synth_->render(text, std::make_shared<AvatarVoice>(), [this](const std::optional<AvatarVoice::Take>& take) {
        synth_.reset();
        // The session or its permission to speak may have ended during rendering, so both are
        // checked again before playing.
        if (valid() && outputAllowed())
            play(take);
    });
    return status();
}

} // namespace sollerin
