#pragma once

#include "platform/speech/Synthesis.h"

// The libraries behind synthesize(). Each takes the library's own name of a voice.
namespace sollerin {

// A voice loads when its library registers it; a library can be present and still register none.
bool fliteVoiceLoads(const char* voice);
std::optional<Speech> speakWithFlite(const QString& text, const char* voice);

bool espeakIsInstalled();
bool espeakVoiceLoads(const char* voice);
std::optional<Speech> speakWithEspeak(const QString& text, const char* voice);

} // namespace sollerin
