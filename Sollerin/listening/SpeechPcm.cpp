/*
 * Measures the loudness of raw samples, wraps them as a WAV and erases them.
 */
#include "Sollerin/listening/SpeechPcm.h"

#include "platform/audio/Pcm.h"

#include <cstring>

namespace sollerin::speech_pcm {

std::int64_t sumOfSquares(QByteArrayView pcm)
{
    std::int64_t sum = 0;
    for (qsizetype index = 0; index < pcm.size() / 2; ++index) {
        const std::int64_t sample = sampleAt(pcm, index);
        sum += sample * sample;
    }
    return sum;
}

bool audible(QByteArrayView pcm)
{
    constexpr std::int64_t minRMS = 160;
    // Compares squares, which needs no root or division. A frame of 160 samples must reach 160 *
    // 160 * 160 = 4,096,000.
    return pcm.size() >= 2 && sumOfSquares(pcm) >= minRMS * minRMS * (pcm.size() / 2);
}

QByteArray wave(QByteArrayView pcm)
{
    return Wav{.rate = sampleRate, .samples = samplesOf<std::int16_t>(pcm)}.encode();
}

void wipe(QByteArray& pcm)
{
    // Unlike memset, explicit_bzero isn't optimised away.
    if (!pcm.isEmpty())
        explicit_bzero(pcm.data(), static_cast<std::size_t>(pcm.size()));
    pcm.clear();
}

} // namespace sollerin::speech_pcm
