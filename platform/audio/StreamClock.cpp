#include "platform/audio/StreamClock.h"

#include <algorithm>
#include <cmath>

namespace sollerin {
namespace {

double missedSeconds(const StreamClock::Tick& last, const StreamClock::Tick& tick)
{
    if (tick.rate == 0)
        return 0;
    // When the cycle length changes, some drivers move on by the old one and some by the new.
    const double cycle = double(std::max(last.duration, tick.duration)) / tick.rate;
    if (tick.driver == last.driver && tick.rate == last.rate && tick.position >= last.position)
        return std::max(0.0, double(tick.position - last.position) / tick.rate - cycle);

    // A new driver's first cycle may begin anywhere in the old one's next.
    const double elapsed = (double(tick.nanoseconds) - double(last.nanoseconds)) / 1e9;
    return elapsed > 2 * cycle ? elapsed - cycle : 0;
}

} // namespace

std::int64_t StreamClock::advance(const Tick& tick, std::int64_t frames, int rate)
{
    const std::int64_t start = next_ + (last_ ? std::llround(missedSeconds(*last_, tick) * rate) : 0);
    last_ = tick;
    next_ = start + frames;
    return start;
}

} // namespace sollerin
