#pragma once

#include "platform/audio/AudioGraph.h"

#include <QByteArray>

namespace sollerin {

// The probe's one line: whether the compatibility pair could carry a chat's voice privately, as one reading of the
// sound server's graph shows it. Here the 16-channel device is the chat's input and the 2-channel device its output.
QByteArray voiceProbeLine(const AudioGraph& graph);

} // namespace sollerin
