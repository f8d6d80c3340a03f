#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace sollerin {

// Samples as little-endian bytes, and back. A trailing part of a sample is dropped.
template <typename Samples>
QByteArray sampleBytes(const Samples& samples)
{
    const auto bytes = std::as_bytes(std::span(samples));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

template <typename Sample>
std::vector<Sample> samplesOf(QByteArrayView bytes)
{
    std::vector<Sample> samples(std::size_t(bytes.size()) / sizeof(Sample));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
    return samples;
}

// Divides by 32,768.
std::vector<float> floatsFromPcm(std::span<const std::int16_t> pcm);
// Clamps to ±1, multiplies by 32,767 and rounds to the nearest. What is not a number becomes silence.
std::vector<std::int16_t> pcmFromFloats(std::span<const float> samples);

// A WAV file of 16-bit PCM.
struct Wav {
    int rate = 0;
    int channels = 1;
    std::vector<std::int16_t> samples;

    static std::optional<Wav> decode(QByteArrayView file);
    // With the plain 44-byte header.
    QByteArray encode() const;
};

} // namespace sollerin
