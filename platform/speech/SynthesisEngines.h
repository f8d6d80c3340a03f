#pragma once

#include "platform/speech/Synthesis.h"

// The libraries behind synthesize(). Each takes the library's own name of a voice.
namespace sollerin {

std::optional<Speech> speakWithFlite(const QString& text, const char* voice);

bool espeakIsInstalled();
std::optional<Speech> speakWithEspeak(const QString& text, const char* voice);

} // namespace sollerin
