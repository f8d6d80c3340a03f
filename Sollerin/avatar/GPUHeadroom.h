#pragma once

#include "Sollerin/avatar/AvatarBudget.h"

namespace sollerin {

// The smoothed cost of a preview frame, from which the cost of every other tier is projected.
class GPUHeadroom {
public:
    // In the tiers' raw values.
    struct Bands {
        int comfortableThrough = -1;
        int limitedFrom = AvatarBudget::allTiers.size();
        bool timingAvailable = false;
        bool memoryAvailable = false;

        QString description(int tier) const;
        bool operator==(const Bands&) const = default;
    };

    void record(AvatarBudget::Tier tier, const AvatarBudget::Frame& frame, double now);
    // `allocation` is the share of the GPU's memory in use.
    Bands bands(double now, AvatarBudget::Tier allowed, std::optional<double> allocation) const;

private:
    bool fresh(double now) const { return last_ && now >= *last_ && now - *last_ <= maxFrameGapSeconds; }

    std::optional<double> last_;
    // Seconds for a frame of 720 lines.
    double cost_ = 0;
    std::int64_t observations_ = 0;
};

} // namespace sollerin
