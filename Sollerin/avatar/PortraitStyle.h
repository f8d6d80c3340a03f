#pragma once

#include "Sollerin/voices/LocalHost.h"

namespace sollerin {

// How one host's 2D portrait is tuned.
struct PortraitStyle {
    struct Range {
        float lowest;
        float highest;
    };
    static constexpr Range lipsRange{0.45f, 1.25f};
    static constexpr Range gestureRange{0, 1.3f};
    static constexpr Range distanceRange{0, 1};

    float lips = 1;
    // Scales beats and idle motion; 0 also stops idle blinks.
    float gesture = 1;
    float distance = 0;

    static PortraitStyle read(LocalHost host);
    void save(LocalHost host) const;

    bool operator==(const PortraitStyle&) const = default;
};

} // namespace sollerin
