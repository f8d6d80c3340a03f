#pragma once

#include "platform/audio/AudioGraph.h"

#include <functional>
#include <memory>

namespace sollerin {

class BlackHoleBuffer;

namespace BlackHoleIO {

// Attaches a ring to its device of the compatibility pair, and fails the ring as soon as the defaults, the device or
// what `client` uses change. Answers the function that retires the ring and closes everything, which says whether the
// stream had lasted until then; an empty one when nothing could be opened.
std::function<bool()> open(AudioDeviceId device, AudioProcessId client, const std::shared_ptr<BlackHoleBuffer>& ring);

} // namespace BlackHoleIO
} // namespace sollerin
