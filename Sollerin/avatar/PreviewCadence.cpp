/*
 * Derives a frame rate from the times of the last second of accepted frames; each frame must bring
 * the current revision, and one whose time repeats or runs backwards is ignored.
 */
#include "Sollerin/avatar/PreviewCadence.h"

#include <cmath>

namespace sollerin {
namespace {

constexpr double freshnessSeconds = 0.75;
constexpr std::size_t maxTimes = 128;

} // namespace

void PreviewCadence::reset()
{
    times_.clear();
    ++revision_;
}

void PreviewCadence::record(double frameTime, double arrival, std::int64_t revision)
{
    if (revision != revision_ || !std::isfinite(frameTime) || frameTime <= 0 || !std::isfinite(arrival) || arrival < 0)
        return;
    if (!times_.empty()) {
        if (frameTime <= times_.back() || arrival < lastArrival_)
            return;
        // A pause on either clock starts the measurement anew, so the gap doesn't drag the rate
        // down.
        if (frameTime - times_.back() > freshnessSeconds || arrival - lastArrival_ > freshnessSeconds)
            times_.clear();
    }
    while (!times_.empty() && (frameTime - times_.front() > 1 || times_.size() >= maxTimes))
        times_.pop_front();
    times_.push_back(frameTime);
    lastArrival_ = arrival;
}

std::optional<double> PreviewCadence::fps(double now) const
{
    if (times_.empty() || !(now >= lastArrival_ && now - lastArrival_ <= freshnessSeconds))
        return {};
    const double span = times_.back() - times_.front();
    // Counts intervals, not frames: 31 times across one second give 30.
    return span >= 0.5 ? std::optional((times_.size() - 1) / span) : std::nullopt;
}

} // namespace sollerin
