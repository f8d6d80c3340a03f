#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/FileDescriptor.h"
#include "platform/speech/Recognizer.h"

#include <sysexits.h>
#include <unistd.h>

using namespace sollerin;

namespace {

constexpr int maxSeconds = 8;
constexpr auto agreement = "i agree to the live audio";

QStringList refusals()
{
    return {"no",
            "no thanks",
            "no thank you",
            "i refuse",
            "i disagree",
            "i do not agree",
            "i don't agree",
            "i do not consent",
            "i don't consent",
            "no i do not agree",
            "no i don't agree",
            "i do not agree to the live audio",
            "i don't agree to the live audio",
            "i can't agree to the live audio",
            "i won't agree to the live audio",
            "i never agreed to the live audio",
            "i disagree to the live audio",
            "i disagree with the live audio",
            "i object to the live audio"};
}

// Sentences that sound enough like the agreement to pass for it unless the recogniser knows them too.
QStringList nearMisses()
{
    return {"i agree to the live video",    "i agree to the live radio",       "i agree to the live studio",
            "i agreed to the live video",   "i might agree to the live audio", "do i agree to the live audio",
            "they agree to the live audio", "you agree to the live audio",     "why agree to the live audio",
            "i agree to no live audio",     "i agree to the live audio but",   "i agree to the live audio not",
            "no i agree to the live audio", "if i agree to the live audio"};
}

} // namespace

// Reads one recording of mono 16-bit PCM at the given rate. It answers "Y" for the sentence of agreement and nothing
// but that, "N" for a plain refusal, and nothing for anything else.
int main(int argumentCount, char** arguments)
{
    const int rate = argumentCount == 2 ? QByteArray(arguments[1]).toInt() : 0;
    if (rate != 16'000 && rate != 24'000 && rate != 48'000)
        return EX_USAGE;

    const auto pcm = readToEnd(STDIN_FILENO, 2 * rate * maxSeconds);
    const auto speech =
        pcm ? resample(floatsFromPcm(samplesOf<std::int16_t>(*pcm)), rate, Recognizer::sampleRate) : std::nullopt;
    const auto recognizer = Recognizer::load();
    if (!speech || !recognizer)
        return speech ? EX_UNAVAILABLE : EX_DATAERR;

    const auto said = recognizer->match(pcmFromFloats(*speech), QStringList{agreement} + refusals() + nearMisses());
    if (said == agreement)
        return writeAll(STDOUT_FILENO, "Y") ? EX_OK : EX_IOERR;
    if (said && refusals().contains(*said))
        return writeAll(STDOUT_FILENO, "N") ? EX_OK : EX_IOERR;
    return EX_OK;
}
