#pragma once

#include "Sollerin/avatar/AvatarBudget.h"

#include <map>
#include <mutex>
#include <vector>

namespace sollerin {

// The peak preview load of each half second, in percent of a frame interval. Any thread.
class PreviewFrameTrend {
public:
    static constexpr int capacity = 30;

    void record(AvatarBudget::Tier tier, const AvatarBudget::Frame& frame, double now);
    // Oldest first, with -1 where no frame came. Empty once the preview has stopped.
    std::vector<int> values(double now) const;

private:
    mutable std::mutex lock_;
    std::map<std::int64_t, int> peaks_;
    std::optional<double> latest_;
};

} // namespace sollerin
