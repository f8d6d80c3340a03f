/*
 * Takes a switch of the host's profile through its stages, one at a time. enqueue() checks the
 * request and holds it, warm() marks it prepared, next() builds the worker's message after
 * unbroken quiet, and receive() judges the answer. The old voice stays on record until complete()
 * replaces it. After a failed or uncertain answer, or a timeout, the switch stays pending until
 * discard() drops it.
 */
#include "Sollerin/realtime/LiveProfileChange.h"

#include "Sollerin/realtime/LiveAssistantLink.h"
#include "platform/core/Uuid.h"

#include <cmath>

namespace sollerin {
namespace {

// How long the worker has to accept, and so how much of the session must be left.
double marginSeconds(bool reconnect)
{
    return reconnect ? 20 : 6;
}

} // namespace

bool LiveProfileChange::hasLocalVoice(const HostProfile& profile)
{
    return profile.engine() != VoiceEngine::system && isInstalled(profile.engine());
}

void LiveProfileChange::begin(const HostProfile& profile, const QString& providerVoice, bool local)
{
    *this = {};
    providerVoice_ = providerVoice;
    providerHost_ = profile.voiceHost();
    local_ = local;
    voice_ = local ? profile.voice : providerVoice;
}

bool LiveProfileChange::enqueue(const Request& request, const LivePlan& plan)
{
    const auto& [profile, mode, context, now, end, timeoutSeconds] = request;
    const bool reconnect = mode == "reconnect";
    const bool contextAllowed = reconnect && plan.retainContext;
    if (pending_ || !profile.isValid() || !plan.paid() || !plan.profileSwitch)
        return false;
    if (reconnect ? !plan.allowReconnect : !isOneOf(mode, "adaptive", "provider", "local"))
        return false;
    // The finite checks are needed because a comparison with NaN is false, so the test of the
    // remaining time alone would let one through.
    if (!std::isfinite(now) || !std::isfinite(end) || end <= now + marginSeconds(reconnect))
        return false;
    if (context && (!contextAllowed || !LiveAssistantLink::isSpeakable(*context)))
        return false;
    // "adaptive" keeps the provider's voice while the new profile has the host that the provider
    // already speaks for, and otherwise needs a local one. "reconnect" never does, since it
    // changes the provider's voice itself.
    const bool localVoice = mode == "local" || (mode == "adaptive" && profile.voiceHost() != providerHost_);
    if (localVoice && !hasLocalVoice(profile))
        return false;

    // The deadline leaves the worker its margin before the session ends. With now 80, a timeout of
    // 30 and the end at 100, a plain switch gets min(110, 94) = 94: a turn sent just before 94 is
    // due its answer just before 100.
    pending_ = Pending{.target = profile,
                       .localVoice = localVoice,
                       .reconnect = reconnect,
                       .contextAllowed = contextAllowed,
                       .contextSupplied = context.has_value(),
                       .deadline = std::min(now + timeoutSeconds, end - marginSeconds(reconnect)),
                       .context = context};
    state_ = State::preparing;
    ++revision_;
    return true;
}

void LiveProfileChange::warm(const HostProfile& profile)
{
    // Preparation that finishes late, for a target since replaced or already sent, must not pull
    // the state back to waiting.
    if (target() != profile || committed())
        return;
    pending_->warm = true;
    state_ = State::waiting;
}

void LiveProfileChange::disturb()
{
    if (pending_)
        pending_->quietSince.reset();
}

std::optional<Json> LiveProfileChange::next(double now, bool quiet, double delay)
{
    if (!pending_ || !pending_->warm || committed() || now >= pending_->deadline)
        return std::nullopt;
    auto& change = *pending_;
    // The first quiet call only starts the clock, and a call that isn't quiet clears it. With a
    // delay of 0.6 and quiet first seen at 10.0, the message goes out on the first call from 10.6
    // on, if nothing disturbs it.
    if (!quiet || !change.quietSince) {
        change.quietSince = quiet ? std::optional(now) : std::nullopt;
        return std::nullopt;
    }
    if (now < *change.quietSince + delay)
        return std::nullopt;

    // Setting the turn is what makes committed() true: from here next() yields nothing more and
    // timedOut() goes by `ackEnd` instead of the deadline.
    change.turn = newUuidText().toLower();
    change.ackEnd = now + marginSeconds(change.reconnect);
    state_ = State::applying;
    Json message = {{"type", "profile"},
                    {"turn", *change.turn},
                    {"name", change.target.wakeName},
                    {"displayName", change.target.displayName},
                    {"localVoice", change.localVoice}};
    if (change.reconnect)
        message.update({{"reconnect", true}, {"voice", providerVoiceOf(change.target.voiceHost())}});
    if (change.context)
        message["context"] = *change.context;
    return message;
}

LiveProfileChange::Response LiveProfileChange::receive(const Json& message, double now)
{
    if (!committed() || textAt(message, "turn") != pending_->turn)
        return Response::ignore;
    if (now >= pending_->ackEnd)
        return Response::uncertain;

    if (textAt(message, "type") == "reconnecting") {
        if (!pending_->reconnect)
            return Response::uncertain;
        state_ = State::reconnecting;
        // The text went out with the message and is no longer needed; `contextSupplied` still
        // remembers for acceptanceFits() that there was one.
        pending_->context.reset();
        return Response::waiting;
    }

    const auto answer = textAt(message, "state");
    // Taking the turn back makes the switch uncommitted again. next() must then gather a full
    // spell of quiet and send a new id, still within the first deadline, and a late answer to the
    // old id is ignored.
    if (answer == "busy" && state_ == State::applying) {
        pending_->turn.reset();
        pending_->quietSince.reset();
        state_ = State::waiting;
        return Response::waiting;
    }
    if (answer == "failed" && state_ == State::applying)
        return Response::failed;
    if (answer != "accepted" || !acceptanceFits(message))
        return Response::uncertain;
    complete(boolAt(message, "contextUsed") == true);
    return Response::apply;
}

// A plain switch must come back without "contextUsed" or "voice". A reconnect must have reported
// "reconnecting" first and must name the target host's voice; it may claim the context only if
// that was allowed, and deny it only if none was supplied.
bool LiveProfileChange::acceptanceFits(const Json& message) const
{
    if (boolAt(message, "localVoice") != pending_->localVoice)
        return false;
    if (!pending_->reconnect)
        return !hasKey(message, "contextUsed") && !hasKey(message, "voice");
    const auto used = boolAt(message, "contextUsed");
    return reconnecting() && textAt(message, "voice") == providerVoiceOf(pending_->target.voiceHost()) && used &&
           (*used ? pending_->contextAllowed : !pending_->contextSupplied);
}

void LiveProfileChange::complete(bool contextUsed)
{
    // Only a reconnect changes the provider's voice. After a plain switch the provider still
    // speaks for the earlier host, which later "adaptive" requests are compared with.
    if (pending_->reconnect) {
        providerHost_ = pending_->target.voiceHost();
        providerVoice_ = providerVoiceOf(*providerHost_);
    }
    contextUsed_ = contextUsed;
    local_ = pending_->localVoice;
    voice_ = local_ ? pending_->target.voice : providerVoice_;
    pending_.reset();
    state_ = State::applied;
    ++switches_;
    ++revision_;
}

std::optional<HostProfile> LiveProfileChange::discard(State outcome)
{
    auto dropped = target();
    if (dropped) {
        pending_.reset();
        state_ = outcome;
        ++revision_;
    }
    return dropped;
}

} // namespace sollerin
