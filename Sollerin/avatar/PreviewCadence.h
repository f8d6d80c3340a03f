#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace sollerin {

// A preview's measured frame rate over about the last second.
class PreviewCadence {
public:
    std::int64_t revision() const { return revision_; }

    // Frames that were started under an earlier revision no longer count.
    void reset();
    // `frameTime` may be on any steady clock; `arrival` is uptime.
    void record(double frameTime, double arrival, std::int64_t revision);
    std::optional<double> fps(double now) const;

private:
    std::deque<double> times_;
    double lastArrival_ = 0;
    std::int64_t revision_ = 0;
};

} // namespace sollerin
