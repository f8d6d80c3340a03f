/*
 * Passes the reply through a chain of optional steps, from reading and synthesis to conversion and
 * output. A step that yields none skips the rest, so nothing is written before the samples have
 * passed their checks.
 */
#include "Sollerin/voices/ReplyRenderer.h"

#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr int failureStatus = 7;
// Never cuts off a permitted reply: 280 UTF-16 units take at most 840 bytes in UTF-8.
constexpr qsizetype maxInputBytes = 1'120;
constexpr qsizetype maxReplyUtf16Units = 280;
constexpr int outputRate = 48'000;
constexpr int longestSeconds = 20;

std::optional<QString> readReply()
{
    const auto bytes = readToEnd(STDIN_FILENO, maxInputBytes);
    auto text = bytes ? decodeUtf8(*bytes) : std::nullopt;
    if (!text || text->size() > maxReplyUtf16Units || text->trimmed().isEmpty() || hasControlCharacter(*text) ||
        hasLineBreak(*text))
        return std::nullopt;
    return text;
}

std::optional<std::vector<std::int16_t>> replySamples(const Speech& speech)
{
    if (std::ssize(speech.samples) > speech.rate * longestSeconds)
        return std::nullopt;
    const auto converted = resample(floatsFromPcm(speech.samples), speech.rate, outputRate);
    // Less than 480 samples, or 10 ms, counts as no speech.
    if (!converted || converted->size() < outputRate / 100)
        return std::nullopt;
    auto samples = pcmFromFloats(*converted);
    // Samples that are all zero are a failure, so silence is not passed off as a reply.
    if (std::ranges::none_of(samples, std::identity()))
        return std::nullopt;
    return samples;
}

} // namespace

int renderReplyPCM(LocalHost host)
{
    const auto text = readReply();
    const auto voice = voiceOf(host);
    const auto speech = text && voice ? synthesize(*text, *voice) : std::nullopt;
    const auto samples = speech ? replySamples(*speech) : std::nullopt;
    return samples && writeAll(STDOUT_FILENO, sampleBytes(*samples)) ? 0 : failureStatus;
}

} // namespace sollerin
