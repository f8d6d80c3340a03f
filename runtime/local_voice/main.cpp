// The speech worker that speaks for the neural engines where their models are not installed:
//
//   local-voice kokoro|qwen divu|zudiva
//
// It prints READY, and then answers each line, a JSON string, with the line [bytes, [[seconds, word], …]] and that many
// bytes of 24 kHz mono 16-bit sound.

#include "Sollerin/voices/LocalHost.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Json.h"

#include <iostream>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr int outputRate = 24'000;
constexpr std::size_t fewestSamples = outputRate / 10;
constexpr std::size_t mostSamples = outputRate * 42;
constexpr std::size_t mostMarks = 280;

std::optional<SystemVoice> voiceFor(std::string_view engine, const QString& hostWord)
{
    const auto host = localHostWords.parse(hostWord);
    if (!host || !isOneOf(engine, "kokoro", "qwen"))
        return std::nullopt;
    return engine == "qwen" && host == LocalHost::zudiva ? SystemVoice::find("flite.en-GB.awb") : voiceOf(*host);
}

// The protocol has no refusal. What cannot be spoken is answered with silence, which never becomes a take.
QByteArray answer(const QString& text, const SystemVoice& voice)
{
    std::vector<std::int16_t> samples;
    Json marks = Json::array();
    const auto speech = synthesize(text, voice);
    const auto sound = speech ? resample(floatsFromPcm(speech->samples), speech->rate, outputRate) : std::nullopt;
    if (sound && sound->size() <= mostSamples) {
        samples = pcmFromFloats(*sound);
        for (const auto& mark : speech->marks) {
            if (marks.size() < mostMarks)
                marks.push_back({double(mark.sample) / speech->rate, text.mid(mark.start, mark.length)});
        }
    }
    samples.resize(std::max(samples.size(), fewestSamples));
    const QByteArray pcm = sampleBytes(samples);
    return toLine(Json::array({pcm.size(), marks})) + pcm;
}

} // namespace
} // namespace sollerin

int main(int argc, char** argv)
{
    using namespace sollerin;
    const auto voice = argc == 3 ? voiceFor(argv[1], argv[2]) : std::nullopt;
    if (!voice)
        return 64;
    // The first utterance loads the voice.
    if (!synthesize("Hi", *voice) || !writeAll(STDOUT_FILENO, "READY\n"))
        return 1;

    for (std::string line; std::getline(std::cin, line);) {
        const auto text = asText(parseJson(line).value_or(Json()));
        if (!text || !writeAll(STDOUT_FILENO, answer(*text, *voice)))
            return 1;
    }
    return 0;
}
