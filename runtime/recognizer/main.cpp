// The runtime's scripts recognise speech through this program, which keeps the model loaded. It prints {"ready":true}
// and then answers each JSON line of its input with one JSON line, until the input ends:
//   {"expect":[names]}                                  -> {"ok":true}
//   {"pcm":base64,"rate":hertz}                         -> {"ok":true,"text":words,"confidence":0..1}
//   {"pcm":base64,"rate":hertz,"phrases":[sentences]}   -> {"ok":true,"phrase":sentence or null}
// The sound is mono, 16 bits, little-endian. What cannot be done is answered {"ok":false}.

#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Json.h"
#include "platform/core/Text.h"
#include "platform/speech/Recognizer.h"

#include <iostream>
#include <vector>

namespace sollerin {
namespace {

using Sound = std::vector<std::int16_t>;

constexpr int minRate = 8'000;
constexpr int maxRate = 48'000;
constexpr int maxSeconds = 60;

std::optional<Sound> soundOf(const Json& request)
{
    const auto bytes = decodeBase64(textAt(request, "pcm").value_or(QString()));
    const auto rate = integerAt(request, "rate").value_or(0);
    if (!bytes || bytes->size() < 2 || rate < minRate || rate > maxRate || bytes->size() / 2 > rate * maxSeconds)
        return std::nullopt;

    Sound sound = samplesOf<std::int16_t>(*bytes);
    if (rate == Recognizer::sampleRate)
        return sound;
    const auto converted = resample(floatsFromPcm(sound), static_cast<int>(rate), Recognizer::sampleRate);
    if (!converted)
        return std::nullopt;
    return pcmFromFloats(*converted);
}

Json answer(Recognizer& recognizer, const Json& request)
{
    if (const auto names = textListAt(request, "expect")) {
        recognizer.expect(*names);
        return {{"ok", true}};
    }
    const auto sound = soundOf(request);
    if (!sound)
        return {{"ok", false}};
    if (const auto phrases = textListAt(request, "phrases"))
        return {{"ok", true}, {"phrase", recognizer.match(*sound, *phrases)}};
    const auto heard = recognizer.transcribe(*sound);
    if (!heard)
        return {{"ok", false}};
    return {{"ok", true}, {"text", heard->text}, {"confidence", heard->confidence}};
}

} // namespace
} // namespace sollerin

int main()
{
    using namespace sollerin;

    std::ios::sync_with_stdio(false);
    const auto recognizer = Recognizer::load();
    if (!recognizer) {
        std::cerr << "The speech model could not be loaded.\n";
        return 1;
    }
    std::cout << Json{{"ready", true}} << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        std::cout << answer(*recognizer, parseJson(line).value_or(Json())) << std::endl;
    return 0;
}
