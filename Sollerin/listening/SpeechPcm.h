#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// The format of everything that is heard: 16 kHz mono signed 16-bit little-endian PCM, analysed in frames of 10 ms.
namespace sollerin::speech_pcm {

constexpr int sampleRate = 16'000;
constexpr qsizetype bytesPerSecond = 32'000;
constexpr qsizetype frameSamples = 160;
constexpr qsizetype frameBytes = 320;
constexpr int frameMilliseconds = 10;
constexpr qsizetype waveHeaderBytes = 44;

inline std::int16_t sampleAt(QByteArrayView pcm, qsizetype index)
{
    const auto low = static_cast<std::uint8_t>(pcm[2 * index]);
    const auto high = static_cast<std::uint8_t>(pcm[2 * index + 1]);
    return static_cast<std::int16_t>(low | high << 8);
}

std::int64_t sumOfSquares(QByteArrayView pcm);

// Whether the sound stands out from the silence of a meeting line.
bool audible(QByteArrayView pcm);

// Wraps the PCM in a WAV header.
QByteArray wave(QByteArrayView pcm);

// Overwrites the audio before its memory is given back.
void wipe(QByteArray& pcm);

} // namespace sollerin::speech_pcm
