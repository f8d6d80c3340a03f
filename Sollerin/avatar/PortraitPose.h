#pragma once

#include "Sollerin/avatar/FacePose.h"

#include <array>

namespace sollerin {

struct PortraitStyle;

// What the 2D portrait shows at one instant. The default is the pose at rest.
struct PortraitPose {
    using Uniforms = std::array<std::array<float, 4>, 10>;

    struct Options {
        bool reduce = false;
        bool male = false;
    };

    float open = 0;
    float round = 0;
    float spread = 0;
    float teeth = 0;
    float tongue = 0;
    float nod = 0;
    float turn = 0;
    float brow = 0;
    bool eyesClosed = false;
    FacePose expression;
    bool speechActive = false;

    // In the order that Portrait.glsl names them.
    Uniforms uniforms(double seconds, const PortraitStyle& style, Options options) const;
    // How far the automatic blink has closed the lids, 0 to 1.
    static float idleBlink(double seconds);

    bool operator==(const PortraitPose&) const = default;
};

} // namespace sollerin
