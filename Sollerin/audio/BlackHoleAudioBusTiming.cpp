/*
 * Measures how punctually the windows are renewed and names the reason for the first one missed.
 * grantWindows() feeds logRenewal(), and the places that meet a missed deadline feed
 * observeDeadline(); timingWindow() sums up the latest renewals, and verificationTiming() copies
 * the running totals. None of it decides whether samples may flow.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"

#include <algorithm>

namespace sollerin {
namespace {

constexpr int maxReportedMilliseconds = 10'000;

int percentile(const std::vector<int>& sorted, std::size_t percent)
{
    // The smallest value that covers `percent` of the list, for percents from 1 to 100: of 10
    // values, 50 gives index (500 + 99) / 100 - 1 = 4, and 95 gives 9.
    return sorted.empty() ? 0 : sorted[(sorted.size() * percent + 99) / 100 - 1];
}

} // namespace

QString rawValue(BlackHoleAudioBus::VerificationTiming::DeadlineCause cause)
{
    // The words must stand in the order of the enumerators.
    constexpr std::array words = {"owner", "turn", "poll", "verification"};
    return words[std::size_t(cause)];
}

int BlackHoleAudioBus::milliseconds(Time from, Time to)
{
    return to < from ? 0 : int(std::min<Time>((to - from) / millisecond, maxReportedMilliseconds));
}

void BlackHoleAudioBus::logRenewal(Time due, Time started, Time finished, Time windowEnd)
{
    // An overrun is rounded up, so that even the smallest one shows as negative.
    const int margin = finished <= windowEnd ? std::min(milliseconds(finished, windowEnd), milliseconds(0, windowLife))
                                             : -milliseconds(windowEnd, finished + millisecond - 1);
    const Renewal renewal{milliseconds(due, started), milliseconds(started, finished), margin};
    if (renewals_.size() < renewalCapacity)
        renewals_.push_back(renewal);
    else
        renewals_[nextRenewal_] = renewal;
    // The index also moves while the list grows and is back at 0 when it is full, so the oldest
    // entry is overwritten first.
    nextRenewal_ = (nextRenewal_ + 1) % renewalCapacity;
}

void BlackHoleAudioBus::observeDeadline(const Turn& missed, Time started, Time finished)
{
    using Cause = VerificationTiming::DeadlineCause;
    if (missed.windowEnd == 0 || finished < missed.windowEnd)
        return;
    // Only the first miss is logged, so misses_ is 0 or 1.
    if (std::exchange(misses_, 1) == 0)
        logRenewal(missed.nextCheck, started, finished, missed.windowEnd);

    if (timing_.deadlineCause)
        return;
    // A full window ends 100 ms after nextCheck. With nextCheck at 1050, an end at 1120 instead of
    // 1150 was cut short by the lease. For a full window, a check that began at 1140 was overtaken
    // while verifying, and one at 1155 came too late.
    if (missed.windowEnd == missed.end)
        timing_.deadlineCause = Cause::turn;
    else if (missed.windowEnd < missed.nextCheck + windowLife - checkPeriod)
        timing_.deadlineCause = Cause::owner;
    else
        timing_.deadlineCause = started < missed.windowEnd ? Cause::verification : Cause::poll;
}

void BlackHoleAudioBus::observeDeadline(Time started, Time finished)
{
    if (const auto open = openTurns(); !open.empty())
        observeDeadline(*std::ranges::min(open, {}, &Turn::windowEnd), started, finished);
}

BlackHoleAudioBus::VerificationTiming BlackHoleAudioBus::verificationTiming() const
{
    const auto lock = hold();
    return timing_;
}

Json BlackHoleAudioBus::timingWindow() const
{
    const auto lock = hold();
    const auto sorted = [this](int Renewal::*field) {
        std::vector<int> values;
        values.reserve(renewals_.size());
        for (const Renewal& renewal : renewals_)
            values.push_back(renewal.*field);
        std::ranges::sort(values);
        return values;
    };
    const auto delays = sorted(&Renewal::delay);
    const auto verifications = sorted(&Renewal::verification);
    return {
        {"samples", renewals_.size()},
        {"capacity", renewalCapacity},
        {"minimumMarginMS", renewals_.empty() ? 0 : sorted(&Renewal::margin).front()},
        {"deadlineMisses", misses_},
        {"scheduleP50MS", percentile(delays, 50)},
        {"scheduleP95MS", percentile(delays, 95)},
        {"scheduleMaxMS", percentile(delays, 100)},
        {"verificationP50MS", percentile(verifications, 50)},
        {"verificationP95MS", percentile(verifications, 95)},
        {"verificationMaxMS", percentile(verifications, 100)},
    };
}

} // namespace sollerin
