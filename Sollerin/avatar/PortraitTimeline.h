#pragma once

#include "Sollerin/avatar/PortraitPose.h"
#include "platform/core/Json.h"

#include <vector>

namespace sollerin {

// The lip-sync of one spoken reply, built from its score. Whatever is malformed in the score is left out.
class PortraitTimeline {
public:
    explicit PortraitTimeline(const Json& score);

    PortraitPose pose(double seconds, bool reduce = false) const;

private:
    using Numbers = std::vector<double>;

    bool speaksAt(double seconds) const;
    double gain(double seconds) const;
    void shapeMouth(PortraitPose& pose, double seconds) const;
    void addBeats(PortraitPose& pose, double seconds) const;

    std::vector<Numbers> mouth_;
    std::vector<Numbers> beats_;
    // A hundred samples a second.
    Numbers energy_;
    double duration_;
    std::optional<std::vector<Numbers>> speechWindows_;
};

} // namespace sollerin
