/*
 * Reads the system's clocks through clock_gettime and works out the time left to a Deadline, which
 * runs on uptime, so setting the wall clock does not move it.
 */
#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace sollerin {
namespace {

std::uint64_t nanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(now.tv_nsec);
}

double seconds(clockid_t clock)
{
    return static_cast<double>(nanoseconds(clock)) / 1e9;
}

} // namespace

double uptime()
{
    return seconds(CLOCK_MONOTONIC);
}
std::uint64_t uptimeNanoseconds()
{
    return nanoseconds(CLOCK_MONOTONIC);
}
double continuousTime()
{
    return seconds(CLOCK_BOOTTIME);
}
double wallTime()
{
    return seconds(CLOCK_REALTIME);
}

Seconds Deadline::remaining() const
{
    // Never negative, which poll would take as no limit at all.
    return Seconds(std::max(0.0, end_ - uptime()));
}

int Deadline::remainingMilliseconds() const
{
    // With 0.2 ms left this gives 1, not 0, so a waiting loop does not spin. The cap matters
    // beyond about 24 days.
    return static_cast<int>(std::min<double>(std::ceil(remaining().count() * 1000), std::numeric_limits<int>::max()));
}

} // namespace sollerin
