/*
 * Converts between float and 16-bit samples and reads and writes WAV files held in memory.
 * Wav::decode walks the chunks until it meets the samples, while Wav::encode writes a fixed header
 * followed by them. The small field helpers read and write the header's little-endian numbers.
 */
#include "platform/audio/Pcm.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace sollerin {
namespace {

static_assert(std::endian::native == std::endian::little, "samples cross every boundary as they lie in memory");

constexpr std::uint16_t integerPcm = 1;
constexpr std::uint16_t extensible = 0xFFFE;

// The cast fixes the width in the file: a quint16 gives two bytes, a quint32 four.
template <typename Integer>
QByteArray field(auto value)
{
    return sampleBytes(std::array{Integer(value)});
}

template <typename Integer>
Integer fieldAt(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<Integer>(bytes.data() + offset);
}

} // namespace

std::vector<float> floatsFromPcm(std::span<const std::int16_t> pcm)
{
    std::vector<float> samples(pcm.size());
    // Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    std::ranges::transform(pcm, samples.begin(), [](std::int16_t sample) { return float(sample) / 32'768; });
    return samples;
}

std::vector<std::int16_t> pcmFromFloats(std::span<const float> samples)
{
    std::vector<std::int16_t> pcm(samples.size());
    std::ranges::transform(samples, pcm.begin(), [](float sample) {
        // NaN would pass through clamp and has no defined rounding, so it becomes silence. Full
        // scale is 32767 on both sides: 1.0 gives 32767, -1.0 gives -32767 and 2.0 is clamped to
        // 32767.
        return std::int16_t(std::isnan(sample) ? 0 : std::lround(std::clamp(sample, -1.0F, 1.0F) * 32'767));
    });
    return pcm;
}

std::optional<Wav> Wav::decode(QByteArrayView file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || !file.sliced(8).startsWith("WAVE"))
        return std::nullopt;

    Wav wav;
    for (QByteArrayView rest = file.sliced(12); rest.size() >= 8;) {
        // A recorder that was interrupted leaves a length that runs past the end of the file.
        const qsizetype size = std::min<qsizetype>(fieldAt<quint32>(rest, 4), rest.size() - 8);
        const QByteArrayView chunk = rest.sliced(8, size);
        if (rest.startsWith("fmt ")) {
            if (size < 16 || fieldAt<quint16>(chunk, 14) != 16)
                return std::nullopt;
            if (const auto encoding = fieldAt<quint16>(chunk, 0); encoding != integerPcm && encoding != extensible)
                return std::nullopt;
            wav.channels = fieldAt<quint16>(chunk, 2);
            wav.rate = fieldAt<qint32>(chunk, 4);
        } else if (rest.startsWith("data")) {
            wav.samples = samplesOf<std::int16_t>(chunk);
            // Rate and channels are still zero if no format chunk came before the samples, and the
            // file is then refused.
            return wav.rate > 0 && wav.channels > 0 ? std::optional(std::move(wav)) : std::nullopt;
        }
        // Chunks are padded to an even length, so a size of 5 advances by 14 bytes. The minimum
        // covers a missing pad byte at the end.
        rest = rest.sliced(std::min(8 + size + size % 2, rest.size()));
    }
    return std::nullopt;
}

QByteArray Wav::encode() const
{
    const QByteArray pcm = sampleBytes(samples);
    // The 36 is what follows the RIFF length besides the samples: 4 for WAVE, 24 for the format
    // chunk and 8 for the data chunk's header.
    return "RIFF" + field<quint32>(pcm.size() + 36) + "WAVEfmt " + field<quint32>(16) + field<quint16>(integerPcm) +
           field<quint16>(channels) + field<quint32>(rate) + field<quint32>(rate * channels * 2) +
           field<quint16>(channels * 2) + field<quint16>(16) + "data" + field<quint32>(pcm.size()) + pcm;
}

} // namespace sollerin
