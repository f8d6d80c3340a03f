/*
 * Smooths measured frame times into a cost at 720 lines, then scales that cost by area and frame
 * rate to sort tiers into bands.
 */
#include "Sollerin/avatar/GPUHeadroom.h"

#include <cmath>
#include <utility>

namespace sollerin {
namespace {

double relativeArea(AvatarBudget::Tier tier)
{
    // Area grows with the square of the height: 1440 lines give 4.
    return std::pow(height(tier) / 720.0, 2);
}

} // namespace

QString GPUHeadroom::Bands::description(int tier) const
{
    if (tier >= limitedFrom)
        return "Limited";
    return comfortableThrough < tier ? "Test under load" : "Comfortable";
}

void GPUHeadroom::record(AvatarBudget::Tier tier, const AvatarBudget::Frame& frame, double now)
{
    if (!frame.usable(now))
        return;
    // After a gap the old average is discarded.
    if (!fresh(now))
        observations_ = 0;
    // A missed frame costs at least one full interval.
    const double seconds =
        (frame.missed ? std::max(frame.seconds, 1.0 / hz(tier)) : frame.seconds) / relativeArea(tier);
    // A cost of 10 ms followed by 20 ms becomes 11.5 ms.
    cost_ = observations_ == 0 ? seconds : 0.15 * seconds + 0.85 * cost_;
    ++observations_;
    last_ = now;
}

GPUHeadroom::Bands GPUHeadroom::bands(double now, AvatarBudget::Tier allowed, std::optional<double> allocation) const
{
    Bands bands{.limitedFrom = std::to_underlying(allowed) + 1,
                .timingAvailable = observations_ >= 3 && fresh(now),
                .memoryAvailable = allocation && std::isfinite(*allocation) && *allocation >= 0};
    if (!bands.timingAvailable || !bands.memoryAvailable || *allocation >= 0.8)
        return bands;
    for (const auto tier : AvatarBudget::allTiers) {
        // Later matches overwrite earlier ones, so the last fitting tier wins.
        if (tier <= allowed && cost_ * hz(tier) * relativeArea(tier) <= comfortableLoad)
            bands.comfortableThrough = std::to_underlying(tier);
    }
    return bands;
}

} // namespace sollerin
