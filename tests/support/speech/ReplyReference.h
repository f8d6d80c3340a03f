#pragma once

#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"

namespace sollerin {

// 16 kHz speech as it is played into the virtual microphone: interleaved stereo floats at 48 kHz.
inline QByteArray replyReference(std::span<const std::int16_t> speech)
{
    const auto mono = resample(floatsFromPcm(speech), 16'000, 48'000).value();
    std::vector<float> stereo;
    for (const float sample : mono)
        stereo.insert(stereo.end(), 2, std::clamp(sample, -1.0F, 1.0F));
    return sampleBytes(stereo);
}

} // namespace sollerin
