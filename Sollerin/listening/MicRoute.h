#pragma once

#include "platform/audio/AudioGraph.h"

// Which input may be taken for the user's own microphone: only the system's default, and only a physical one, so that
// what the virtual devices carry is never heard as the user's voice.
namespace sollerin::MicRoute {

bool allowed(AudioTransport transport, const QString& name);

// The default input, when both its UID and its name pass the rule.
const AudioDevice* defaultInput(const AudioGraph& graph);

// The input that a capture may use right now; nothing without microphone access.
std::optional<AudioDevice> allowedInput();

} // namespace sollerin::MicRoute
