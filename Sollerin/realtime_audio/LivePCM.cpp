/*
 * Halves the rate by averaging on the way to the wire and doubles it by repetition on the way
 * back. In `mono`, five stereo frames give two samples and leave one value in `left_`; three more
 * frames then complete two further samples. Chunks of one stream must therefore pass through the
 * same object in order.
 */
#include "Sollerin/realtime_audio/LivePCM.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "platform/audio/Pcm.h"

namespace sollerin {
namespace {

constexpr float maxMagnitude = 8;
constexpr qsizetype maxWireBytes = 4096;
constexpr float levelGain = 6;

} // namespace

std::optional<QByteArray> LivePCM::mono(const QByteArray& frames)
{
    if (!driver::isBlock(frames))
        return std::nullopt;

    const auto stereo = samplesOf<float>(frames);
    std::vector<float> averages;
    averages.reserve(stereo.size() / 4 + 1);
    for (std::size_t index = 0; index < stereo.size(); index += 2) {
        // Written as a negated test so that NaN, which fails each comparison, is refused too.
        if (!(std::abs(stereo[index]) <= maxMagnitude && std::abs(stereo[index + 1]) <= maxMagnitude))
            return std::nullopt;
        const float middle = (stereo[index] + stereo[index + 1]) * 0.5F;
        if (const auto first = std::exchange(left_, std::nullopt))
            averages.push_back((*first + middle) * 0.5F);
        else
            left_ = middle;
    }
    return sampleBytes(pcmFromFloats(averages));
}

std::optional<LivePCM::Stereo> LivePCM::stereo(QByteArrayView wire)
{
    if (wire.isEmpty() || wire.size() % 2 != 0 || wire.size() > maxWireBytes)
        return std::nullopt;

    const auto samples = floatsFromPcm(samplesOf<std::int16_t>(wire));
    std::vector<float> frames(4 * samples.size());
    float* next = frames.data();
    float squares = 0;
    for (const float sample : samples) {
        // Each sample fills two stereo frames, hence four floats.
        next = std::fill_n(next, 4, sample);
        squares += sample * sample;
    }
    // The level is the root mean square times 6, capped at 1: 0.1 gives 0.6, and anything above
    // about 0.167 gives 1.
    return Stereo{sampleBytes(frames), std::min(std::sqrt(squares / float(samples.size())) * levelGain, 1.0F)};
}

} // namespace sollerin
