/*
 * Performs one switch or restoration as a chain of checks, where TRY hands the first failure
 * straight to the caller. Each device change is framed by reads of the pair and by proof that Zoom
 * is the same launch, on the same routes and without a meeting. The plan is copied to the result
 * after every confirmed change, so a failure halfway still tells what was done.
 */
#include "Sollerin/zoom/ReceiverTransaction.h"

#include "platform/core/Try.h"

namespace sollerin {
namespace {

const auto changed = std::unexpected(ReceiverFailure::changed);

} // namespace

ReceiverTransaction::ReceiverTransaction(ReceiverClient& client, std::function<double()> clock, ReceiverLimits limits)
    : client_(client)
    , clock_(std::move(clock))
    , limits_(std::move(limits))
{
}

ReceiverResult ReceiverTransaction::perform(const std::optional<ReceiverPlan>& restoring)
{
    ReceiverResult result{.plan = restoring, .error = std::nullopt};
    if (const auto outcome = run(restoring, result.plan); !outcome)
        result.error = outcome.error();
    return result;
}

ReceiverRead<void> ReceiverTransaction::run(const std::optional<ReceiverPlan>& lease,
                                            std::optional<ReceiverPlan>& achieved)
{
    // A restoration insists on the launch and routes in its lease. A new switch takes those it
    // finds and is bound to them from here on.
    const auto token = TRY(idle(lease ? std::optional(lease->token) : std::nullopt));
    const auto current = TRY(client_.read(token, limits_));
    // Asked again after the read, so that a meeting opened meanwhile stops the work before
    // anything is changed.
    TRY(idle(token));

    auto plan = lease.value_or(ReceiverPlan{token, current, current, {}});
    const auto goal = lease ? lease->original : ReceiverPair::target();
    // Matters for a restoration: if someone has picked another device since the switch, that
    // choice stands and nothing is touched. A new plan starts from the current pair and passes.
    if (current != plan.confirmed)
        return changed;

    for (const auto direction : receiverDirections) {
        // A direction that is already right is never owned: with BlackHole 2ch as microphone
        // beforehand, only the speaker is switched and later restored.
        if (current[direction] == goal[direction])
            continue;
        if (lease && !plan.owned.contains(direction))
            return changed;
        TRY(change(plan, direction, goal[direction]));
        if (lease)
            plan.owned.erase(direction);
        else
            plan.owned.insert(direction);
        // Saved inside the loop, so a failure on the speaker still reports the microphone as
        // switched.
        achieved = plan;
    }

    TRY(expectPair(token, goal));
    TRY(idle(token));
    achieved = plan;
    return {};
}

ReceiverRead<void> ReceiverTransaction::change(ReceiverPlan& plan, ReceiverDirection direction, const QString& device)
{
    TRY(idle(plan.token));
    TRY(expectPair(plan.token, plan.confirmed));
    TRY(inTime());
    TRY(client_.set(direction, device, plan.confirmed, plan.token, limits_));

    auto wanted = plan.confirmed;
    wanted[direction] = device;
    // Whatever made the check fail, even a deadline, is reported as uncertain, because the choice
    // has already been sent to Zoom.
    if (!confirm(plan.token, wanted))
        return std::unexpected(ReceiverFailure::uncertain);
    plan.confirmed = wanted;
    return {};
}

ReceiverRead<void> ReceiverTransaction::confirm(const ReceiverToken& token, const ReceiverPair& wanted)
{
    TRY(inTime());
    TRY(expectPair(token, wanted));
    TRY(idle(token));
    return {};
}

ReceiverRead<void> ReceiverTransaction::expectPair(const ReceiverToken& token, const ReceiverPair& wanted)
{
    if (TRY(client_.read(token, limits_)) != wanted)
        return changed;
    return {};
}

ReceiverRead<ReceiverToken> ReceiverTransaction::idle(const std::optional<ReceiverToken>& expected)
{
    TRY(inTime());
    const auto use = TRY(client_.inspect(limits_.until));
    if (expected && use.token != *expected)
        return changed;
    if (use.room)
        return std::unexpected(ReceiverFailure::busy);
    return use.token;
}

ReceiverRead<void> ReceiverTransaction::inTime() const
{
    // The clock comes first, so an overdue transaction fails without asking for its authority.
    if (clock_() >= limits_.until || !limits_.valid())
        return std::unexpected(ReceiverFailure::expired);
    return {};
}

} // namespace sollerin
