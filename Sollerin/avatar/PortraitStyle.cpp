/*
 * Stores a host's three portrait settings in the user defaults under a key per host, and reads
 * them back with each value held to its range or replaced by its default.
 */
#include "Sollerin/avatar/PortraitStyle.h"

#include "platform/core/Defaults.h"

#include <algorithm>
#include <cmath>

namespace sollerin {
namespace {

QString keyFor(LocalHost host)
{
    return "studio2D.v1." + localHostWords.word(host);
}

} // namespace

PortraitStyle PortraitStyle::read(LocalHost host)
{
    const Json stored = Defaults::standard().dictionary(keyFor(host)).value_or(Json());
    const auto entry = [&](const char* key, Range range, float fallback) {
        const float value = numberAt(stored, key).value_or(fallback);
        // Clamping would pass a NaN on, hence the finite test; a stored lips of 2 reads as 1.25.
        return std::isfinite(value) ? std::clamp(value, range.lowest, range.highest) : fallback;
    };
    const PortraitStyle usual;
    return {entry("lips", lipsRange, usual.lips), entry("gesture", gestureRange, usual.gesture),
            entry("distance", distanceRange, usual.distance)};
}

void PortraitStyle::save(LocalHost host) const
{
    Defaults::standard().set(keyFor(host), {{"lips", lips}, {"gesture", gesture}, {"distance", distance}});
}

} // namespace sollerin
