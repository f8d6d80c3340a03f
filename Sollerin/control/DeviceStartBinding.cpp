/*
 * Lets a start run only after a review by the same peer. A review passes through the handler, and
 * the ticket in its reply is kept in `pending_` with the peer, an expiry and terms; a commit must
 * present that ticket and fit those terms. Only one ticket is pending at a time. It goes when it
 * expires, when a commit spends it, or when a later review has been handled and does not repeat
 * it.
 */
#include "Sollerin/control/DeviceStartBinding.h"

#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

constexpr double ticketLifeSeconds = 90;

bool isListening(const QString& action)
{
    return action.startsWith("listening_");
}

} // namespace

const QStringList DeviceStartBinding::actions{
    "devices_review",   "devices_commit",         "devices_commit_handoff",   "listening_review",
    "listening_commit", "devices_commit_managed", "listening_commit_managed",
};

Reply DeviceStartBinding::dispatch(const QString& action, const Json& params,
                                   const std::optional<DeviceStartPeer>& peer, double now, const ControlHandler& handle)
{
    // A NaN time would make the expiry test below false, and the ticket would outlive its limit.
    if (!peer || !std::isfinite(now) || !actions.contains(action))
        return refuse(Refusal::denied);
    if (pending_ && pending_->expires <= now)
        pending_.reset();
    return action.endsWith("_review") ? review(action, params, *peer, now, handle)
                                      : commit(action, params, *peer, handle);
}

Reply DeviceStartBinding::review(const QString& action, const Json& params, const DeviceStartPeer& peer, double now,
                                 const ControlHandler& handle)
{
    // While one peer's ticket is pending, another peer cannot displace it with a review of its
    // own.
    if (!params.empty() || (pending_ && pending_->peer != peer) || (isListening(action) && !peer.handoffClient()))
        return refuse(Refusal::denied);

    Reply reply = handle(action, params);
    // Taken out before the reply is judged, so a review that fails or is not ready leaves nothing
    // to commit.
    const auto earlier = std::exchange(pending_, std::nullopt);
    if (!succeeded(reply))
        return reply;
    const auto ticket = textAt(reply, "ticket");
    // Only the lower-case spelling passes, because `commit` compares tickets as text.
    if (!parseUuid(ticket) || *ticket != ticket->toLower())
        return refuse(Refusal::denied);
    if (boolAt(reply, "ready") != true)
        return reply;

    // Reviewing the same ticket again neither lengthens its life nor changes its terms.
    const bool repeated = earlier && earlier->ticket == ticket;
    const auto terms = termsOf(reply, peer, isListening(action));
    if (!terms || (repeated && earlier->terms != terms))
        return refuse(Refusal::denied);
    // A repeat keeps the old entry with its expiry: reviewed at 100 and again at 150, the ticket
    // still ends at 190.
    pending_ = repeated ? *earlier : Pending{peer, *ticket, now + ticketLifeSeconds, *terms};
    return reply;
}

std::optional<DeviceStartBinding::Terms> DeviceStartBinding::termsOf(const Reply& review, const DeviceStartPeer& peer,
                                                                     bool listening)
{
    // A listening review has to name its handoff client; a devices review may leave it out and
    // gets default terms.
    if (!hasKey(review, "handoffClient"))
        return listening ? std::nullopt : std::optional(Terms());

    // A flag that is absent counts as not set.
    const auto isSet = [&](const char* key) { return boolAt(review, key) == true; };
    if (!peer.handoffClient() || textAt(review, "handoffClient") != peer.client ||
        textAt(review, "route") != "compatibility" ||
        !std::ranges::all_of(std::array{"duplex", "solo", "mic", "speaker"}, isSet))
        return std::nullopt;
    return Terms{.listening = listening, .offered = true, .managed = isSet("keepOpen")};
}

Reply DeviceStartBinding::commit(const QString& action, const Json& params, const DeviceStartPeer& peer,
                                 const ControlHandler& handle)
{
    // A commit refused here or below leaves the ticket pending, so the right one can still follow.
    if (params.size() != 1 || !pending_ || pending_->peer != peer || textAt(params, "ticket") != pending_->ticket)
        return refuse(Refusal::denied);
    const Terms terms = pending_->terms;
    // Only the plain `devices_commit` does without an offer, and a `_managed` action also needs
    // `keepOpen` from the review.
    if (terms.listening != isListening(action) || (action.endsWith("_managed") && !terms.managed) ||
        (action != "devices_commit" && !terms.offered))
        return refuse(Refusal::denied);

    // Spent before the start runs, so that a start that fails cannot be tried again with it.
    pending_.reset();
    return handle(action, params);
}

} // namespace sollerin
