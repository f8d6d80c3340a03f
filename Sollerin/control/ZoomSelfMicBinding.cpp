/*
 * Turns requests about the microphone into at most one observation or press at a time. A review
 * observes the state and stores a ticket, a commit spends the ticket on a press, and a handoff
 * chains the two. Each operation has its own id, by which a late completion notices that it has
 * been superseded. After a press whose result is not confirmed, new reviews are refused until a
 * reading with a known state arrives.
 */
#include "Sollerin/control/ZoomSelfMicBinding.h"

#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

constexpr double ticketLifeSeconds = 30;

std::optional<bool> targetOf(const Json& params)
{
    // A second parameter makes the request invalid, even when "muted" is present.
    return params.size() == 1 ? boolAt(params, "muted") : std::nullopt;
}

QString wireForm(const QUuid& ticket)
{
    return uuidText(ticket).toLower();
}

} // namespace

const QStringList ZoomSelfMicBinding::actions{"zoom_self_mic_status", "zoom_self_mic_review", "zoom_self_mic_commit",
                                              "zoom_self_mic_handoff"};

Reply ZoomSelfMicBinding::Reading::report() const
{
    return succeed({{"state", known() ? state : QString("unknown")}, {"reason", reason}, {"pressed", pressed}});
}

ZoomSelfMicBinding::ZoomSelfMicBinding(std::function<double()> clock)
    : clock_(std::move(clock))
{
}

void ZoomSelfMicBinding::dispatch(const QString& action, const Json& params, const Context& context,
                                  const Answer& reply)
{
    if (!actions.contains(action) || context.peer.handoffClient() != context.selected ||
        !isOneOf(context.selected, "codex", "claude") || !context.withinRequest() || !context.current()) {
        // A denied request from the review's owner also voids that review. One from another peer
        // leaves it alone, so it cannot cancel someone else's ticket.
        if (review_ && review_->owner == context.peer)
            review_.reset();
        return reply(refuse(Refusal::denied));
    }
    if (active_)
        return reply(refuse(Refusal::busy));
    // The end is exclusive: a review taken at 100 is still good at 129.9 and gone at 130.
    if (review_ && (review_->expires <= clock_() || !review_->current()))
        review_.reset();

    if (action == "zoom_self_mic_handoff")
        handoff(params, context, reply);
    else if (action == "zoom_self_mic_commit")
        commit(params, context, reply);
    else if (action == "zoom_self_mic_review")
        review(params, context, reply);
    else if (params.empty())
        read(std::nullopt, context, reply);
    else
        reply(refuse(Refusal::invalid));
}

void ZoomSelfMicBinding::revoke()
{
    review_.reset();
    active_.reset();
}

// The check fails as soon as `active_` is cleared or replaced, so `revoke` stops an operation
// without having to reach it.
ZoomSelfMicBinding::Check ZoomSelfMicBinding::begin(const Context& context)
{
    active_ = QUuid::createUuid();
    return lifetime_.guard(
        [this, operation = active_, withinRequest = context.withinRequest, current = context.current] {
            return active_ == operation && withinRequest() && current();
        });
}

void ZoomSelfMicBinding::review(const Json& params, const Context& context, const Answer& reply)
{
    const auto target = targetOf(params);
    if (!target)
        return reply(refuse(Refusal::invalid));
    if (needsReadback_)
        return reply(refuse(Refusal::stale));
    if (!review_)
        return read(target, context, reply);
    // The owner asking again for the same state gets the same ticket, with no extra time. Another
    // peer or the opposite state has to wait.
    const bool repeated = review_->owner == context.peer && review_->muted == target;
    reply(repeated ? review_->summary : refuse(Refusal::busy));
}

void ZoomSelfMicBinding::read(std::optional<bool> target, const Context& context, const Answer& reply)
{
    const auto stillValid = begin(context);
    context.observe(stillValid, [=, this, alive = lifetime_.watch(), operation = active_](const Reading& reading) {
        // The lifetime comes first, because no member may be read once the object is gone. A
        // superseded reading leaves the newer operation's state untouched.
        if (alive.expired() || active_ != operation)
            return reply(refuse(Refusal::stale));
        if (!stillValid() || reading.pressed) {
            revoke();
            return reply(refuse(Refusal::stale));
        }
        // Cleared before the reply, because a handoff sends its commit from inside that reply and
        // would otherwise be told busy.
        active_.reset();
        reply(takeReading(reading, target, context));
    });
}

Reply ZoomSelfMicBinding::takeReading(const Reading& reading, std::optional<bool> target, const Context& context)
{
    // A review is void once the user has changed the microphone by hand.
    if (review_ && (!reading.known() || textAt(review_->summary, "state") != reading.state))
        review_.reset();
    if (!reading.known())
        return reading.report();

    needsReadback_ = false;
    // If the microphone is already as wanted, the answer carries no ticket and no review is
    // stored.
    if (!target || *target == reading.muted())
        return reading.report();

    const auto ticket = QUuid::createUuid();
    Reply summary =
        merged(reading.report(), {{"ticket", wireForm(ticket)}, {"client", context.selected}, {"muted", *target}});
    // The commit presses through the function saved here, and this request's check must still hold
    // then, along with the commit's own.
    review_ =
        Review{context.peer, ticket, *target, clock_() + ticketLifeSeconds, context.current, context.apply, summary};
    return summary;
}

void ZoomSelfMicBinding::commit(const Json& params, const Context& context, const Answer& reply)
{
    if (params.size() != 1 || !review_ || review_->owner != context.peer ||
        textAt(params, "ticket") != wireForm(review_->ticket))
        return reply(refuse(Refusal::stale));

    // Taken out before the press, so a ticket is spent whatever the outcome.
    const Review review = *std::exchange(review_, std::nullopt);
    needsReadback_ = true;
    // `begin` runs while this check is being built, so the completion below captures the new
    // operation's id.
    const Check mayPress =
        lifetime_.guard([this, mayGoOn = begin(context), expires = review.expires, current = review.current] {
            return mayGoOn() && clock_() < expires && current();
        });
    review.approve(
        review.muted, review.ticket, mayPress,
        [=, this, alive = lifetime_.watch(), operation = active_, target = review.muted](const Reading& outcome) {
            if (alive.expired())
                return reply(refuse(Refusal::unavailable));
            // Evaluated before `active_` is cleared, since the check compares against it and would
            // otherwise fail.
            const bool stillValid = mayPress();
            if (active_ == operation)
                active_.reset();
            reply(takePress(outcome, target, stillValid));
        });
}

Reply ZoomSelfMicBinding::takePress(const Reading& outcome, bool target, bool stillValid)
{
    // An outcome is passed on if nothing was pressed, or if the press led to the wanted state. If
    // mute was wanted and the button was pressed but still reads "unmuted", the answer is
    // "uncertain" and the read-back stays owed.
    if (stillValid && (!outcome.pressed || (outcome.known() && outcome.muted() == target))) {
        needsReadback_ = false;
        return outcome.report();
    }
    return Reading{"unknown", outcome.pressed ? "uncertain" : "changed", outcome.pressed}.report();
}

void ZoomSelfMicBinding::handoff(const Json& params, Context context, const Answer& reply)
{
    const auto target = targetOf(params);
    if (!target || !context.managed(*target) || review_ || needsReadback_)
        return reply(refuse(Refusal::denied));

    // The press must also stop if the grant lapses between the two steps.
    context.current = [current = context.current, managed = context.managed, target] {
        return current() && managed(*target);
    };
    // The copied context no longer carries the grant itself; it now counts only through `current`.
    context.managed = [](bool) { return false; };
    dispatch("zoom_self_mic_review", params, context, [=, this, alive = lifetime_.watch()](const Reply& reviewed) {
        const auto ticket = textAt(reviewed, "ticket");
        // A refusal, or a report that the state is already right, is the final answer.
        if (!ticket)
            return reply(reviewed);
        if (!alive.expired() && context.current() && context.withinRequest())
            return dispatch("zoom_self_mic_commit", {{"ticket", *ticket}}, context, reply);
        // The ticket was never given to the caller, so it is withdrawn rather than left to block
        // other reviews.
        if (!alive.expired())
            revoke();
        reply(refuse(Refusal::stale));
    });
}

} // namespace sollerin
