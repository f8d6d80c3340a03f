/*
 * Offers the voices of Flite and eSpeak as one list and sends text to the engine behind the chosen
 * voice. A fixed table ties each public identifier to a library and to that library's own voice
 * name. SystemVoice::installed keeps the entries that load, find searches that list, and
 * synthesize goes back to the table by identifier.
 */
#include "platform/speech/Synthesis.h"

#include "platform/speech/SynthesisEngines.h"

namespace sollerin {
namespace {

enum class Library { flite, espeak };

// The identifier is what callers hold and must be unique, because lookups stop at the first match.
// Only libraryName reaches the engine.
struct KnownVoice {
    const char* identifier;
    const char* name;
    const char* language;
    SystemVoice::Gender gender;
    SystemVoice::Quality quality;
    Library library;
    const char* libraryName;
};

using enum SystemVoice::Gender;
using enum SystemVoice::Quality;

// The two clearest voices answer to the identifiers that the built-in hosts ask for.
constexpr KnownVoice knownVoices[] = {
    {"com.apple.voice.compact.en-US.Samantha", "Flite SLT", "en-US", female, enhanced, Library::flite, "slt"},
    {"com.apple.voice.compact.en-GB.Daniel", "Flite RMS", "en-US", male, enhanced, Library::flite, "rms"},
    {"flite.en-GB.awb", "Flite AWB", "en-GB", male, enhanced, Library::flite, "awb"},
    {"espeak.compact.en-US.female", "eSpeak American", "en-US", female, standard, Library::espeak, "en-us+f3"},
    {"espeak.compact.en-US.male", "eSpeak American", "en-US", male, standard, Library::espeak, "en-us"},
    {"espeak.compact.en-GB.female", "eSpeak British", "en-GB", female, standard, Library::espeak, "en+f3"},
    {"espeak.compact.en-GB.male", "eSpeak British", "en-GB", male, standard, Library::espeak, "en"},
};

} // namespace

const std::vector<SystemVoice>& SystemVoice::installed()
{
    // The voices are tried once, on the first call, which therefore takes longer. Later calls
    // return the same list, so a voice installed meanwhile appears only after a restart.
    static const auto voices = [] {
        const bool hasEspeak = espeakIsInstalled();
        std::vector<SystemVoice> found;
        for (const auto& voice : knownVoices) {
            // Only a voice that its library really loads counts: a name alone would list a voice that then
            // speaks nothing.
            const bool loads = voice.library == Library::flite ? fliteVoiceLoads(voice.libraryName)
                                                               : hasEspeak && espeakVoiceLoads(voice.libraryName);
            if (loads)
                found.push_back({voice.identifier, voice.name, voice.language, voice.gender, voice.quality});
        }
        return found;
    }();
    return voices;
}

std::optional<SystemVoice> SystemVoice::find(const QString& identifier)
{
    for (const auto& voice : installed()) {
        if (voice.identifier == identifier)
            return voice;
    }
    return std::nullopt;
}

// Only the identifier of the voice counts: "flite.en-GB.awb" calls speakWithFlite with "awb". An
// unknown identifier gives nothing, and whether the voice is in the installed list is not checked
// here.
std::optional<Speech> synthesize(const QString& text, const SystemVoice& voice)
{
    for (const auto& known : knownVoices) {
        if (voice.identifier != known.identifier)
            continue;
        return known.library == Library::flite ? speakWithFlite(text, known.libraryName)
                                               : speakWithEspeak(text, known.libraryName);
    }
    return std::nullopt;
}

} // namespace sollerin
