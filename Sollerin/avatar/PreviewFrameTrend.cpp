/*
 * Keeps the highest load per half second for the last 30 half seconds, under a lock so that frames
 * can be recorded on one thread and read on another.
 */
#include "Sollerin/avatar/PreviewFrameTrend.h"

#include <cmath>

namespace sollerin {
namespace {

std::optional<std::int64_t> slotAt(double now)
{
    // 3.7 s falls in slot 7; the bound keeps the doubled time within 64 bits, and a NaN fails the
    // test.
    return now >= 0 && now < 0x1p61 ? std::optional(std::int64_t(now * 2)) : std::nullopt;
}

} // namespace

void PreviewFrameTrend::record(AvatarBudget::Tier tier, const AvatarBudget::Frame& frame, double now)
{
    const auto slot = slotAt(now);
    if (!slot || !frame.usable(now))
        return;
    const int percent = std::lround(std::min(frame.seconds * hz(tier) * 100, 200.0));

    const std::lock_guard guard(lock_);
    if (latest_ && now < *latest_)
        return;
    latest_ = now;
    peaks_.erase(peaks_.begin(), peaks_.upper_bound(*slot - capacity));
    auto& peak = peaks_[*slot];
    peak = std::max({peak, percent, frame.missed ? 100 : 0});
}

std::vector<int> PreviewFrameTrend::values(double now) const
{
    const auto newest = slotAt(now);
    if (!newest)
        return {};
    const std::lock_guard guard(lock_);
    if (!latest_ || now < *latest_ || now - *latest_ > maxFrameGapSeconds)
        return {};

    std::vector<int> values;
    // peaks_ can't be empty here, since record() sets latest_ and a peak under the same lock.
    for (auto slot = std::max(peaks_.begin()->first, *newest - capacity + 1); slot <= *newest; ++slot)
        values.push_back(peaks_.contains(slot) ? peaks_.at(slot) : -1);
    return values;
}

} // namespace sollerin
