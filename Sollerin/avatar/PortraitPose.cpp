/*
 * Turns a pose, the clock and the user's style into ten rows of four floats for the shader.
 * uniforms() first settles how expression, speech, closed eyes and reduced motion override one
 * another, then packs the results.
 */
#include "Sollerin/avatar/PortraitPose.h"

#include "Sollerin/avatar/Easing.h"
#include "Sollerin/avatar/PortraitStyle.h"

#include <cmath>

namespace sollerin {
namespace {

constexpr double blinkCycleSeconds = 27;
constexpr double blinkCentres[] = {2.4, 6.12, 10.7, 16, 19.65, 24.6};
// A float cannot resolve a frame's time beyond this.
constexpr double clockCycleSeconds = 86400;

} // namespace

float PortraitPose::idleBlink(double seconds)
{
    for (const double centre : blinkCentres) {
        const double since = std::fmod(seconds, blinkCycleSeconds) - centre;
        // The lids close over 0.062 s, stay shut for 0.018 s either side of the centre and open
        // over 0.11 s. At 2.473 s, 0.073 past the first centre, the ramp stands at 0.055 / 0.11 =
        // 0.5. Both ramps end within the 0.14 s window, at 0.08 before and 0.128 after.
        if (std::abs(since) <= 0.14)
            return 1 - smoothStep((std::abs(since) - 0.018) / (since < 0 ? 0.062 : 0.11));
    }
    return 0;
}

PortraitPose::Uniforms PortraitPose::uniforms(double seconds, const PortraitStyle& style, Options options) const
{
    const auto cue = [&](const char* name, double lowest = 0, double highest = 1) -> float {
        // Closed eyes and reduced motion drop the whole expression, and a NaN or infinite channel
        // counts as 0.
        const double value = options.reduce || eyesClosed ? 0 : channelOf(expression, name);
        return std::isfinite(value) ? std::clamp(value, lowest, highest) : 0;
    };
    const auto angle = [&](const char* name) { return cue(name, -0.35, 0.35); };

    const float gesture = options.reduce ? 0 : style.gesture;
    const float idle = 1 - cue("noIdle");
    const float motion = gesture * (1 - cue("still"));
    // `gesture` merely switches the automatic blink on or off; a small value does not weaken it.
    const float blink = eyesClosed ? 1 : std::max(cue("blink"), gesture > 0 ? idle * idleBlink(seconds) : 0);

    // Speech owns the lips; only a little of a smile shows through it.
    const bool mouthMoves = speechActive || std::max({open, round, spread, teeth, tongue}) > 0;
    // `speechActive` holds these cues back between sounds too, when the mouth values are all 0.
    const float lips = mouthMoves ? 0 : 1;
    const float corners = mouthMoves ? 0.28f : 1;

    return {{
        {std::min(open * style.lips, 1.2f), round, spread, teeth},
        {tongue, nod * motion, turn * motion, brow * motion},
        {float(std::fmod(seconds, clockCycleSeconds)), blink, idle * motion, float(options.male)},
        {style.distance, angle("yaw"), angle("pitch"), angle("roll")},
        {cue("gazeX", -1), cue("gazeY", -1), cue("lower"), cue("widen")},
        {cue("browL"), cue("browR"), cue("inner"), cue("knit")},
        {cue("press") * lips, cue("cornerL") * corners, cue("cornerR") * corners, cue("part") * lips},
        {cue("purse") * lips, cue("bite") * lips, cue("cheek"), cue("nose")},
        {cue("leanIn"), cue("leanBack"), cue("shrug"), cue("drop")},
        {cue("breath"), 0, 0, 0},
    }};
}

} // namespace sollerin
