/*
 * Mixes stereo blocks to mono, low-passes them and keeps one sample in three. convert() writes
 * each mixed sample into a ring of the latest 43, and filtered() weighs that ring whenever an
 * output sample is due. Ring and phase outlive the call, so consecutive blocks join without a
 * seam.
 */
#include "Sollerin/audio/SpeakerConverter.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "platform/audio/Pcm.h"

#include <numbers>
#include <numeric>

namespace sollerin {
namespace {

constexpr int decimation = 3;
constexpr float maxMagnitude = 8;

// A Hamming-windowed sinc with unit gain that cuts off at 6,960 Hz.
std::array<float, SpeakerConverter::taps> lowPass()
{
    using std::numbers::pi;
    // A fraction of the 24 kHz Nyquist limit: 0.29 * 24,000 = 6,960 Hz, below the 8 kHz that 16
    // kHz output can carry.
    constexpr double bandwidth = 0.29;
    constexpr int half = SpeakerConverter::taps / 2;

    std::array<double, SpeakerConverter::taps> products{};
    for (int offset = -half; offset <= half; ++offset) {
        const double sinc = offset == 0 ? bandwidth : std::sin(bandwidth * pi * offset) / (pi * offset);
        products[std::size_t(offset + half)] = sinc * (0.54 + 0.46 * std::cos(pi * offset / half));
    }
    const double gain = std::accumulate(products.begin(), products.end(), 0.0);
    std::array<float, SpeakerConverter::taps> coefficients{};
    std::ranges::transform(products, coefficients.begin(), [&](double product) { return float(product / gain); });
    return coefficients;
}

} // namespace

std::optional<QByteArray> SpeakerConverter::convert(const QByteArray& frames)
{
    if (!driver::isBlock(frames))
        return std::nullopt;

    const auto stereo = samplesOf<float>(frames);
    std::vector<std::int16_t> pcm;
    // The carried phase decides the yield: 512 frames give 170 or 171 samples.
    pcm.reserve(stereo.size() / 2 / decimation + 1);
    for (std::size_t index = 0; index < stereo.size(); index += 2) {
        const float left = stereo[index];
        const float right = stereo[index + 1];
        // Written as a negated test so that NaN, which fails each comparison, is refused too.
        if (!(std::abs(left) <= maxMagnitude && std::abs(right) <= maxMagnitude))
            return std::nullopt;
        samples_[head_] = (left + right) * 0.5F;
        head_ = (head_ + 1) % taps;
        count_ = (count_ + 1) % decimation;
        if (count_ == 0)
            pcm.push_back(filtered());
    }
    return sampleBytes(pcm);
}

std::int16_t SpeakerConverter::filtered() const
{
    static const auto coefficients = lowPass();
    const float* const weights = coefficients.data();
    const float* const history = samples_.data();
    float sum = 0;
    for (std::size_t tap = 0; tap < taps; ++tap)
        sum += history[(head_ + tap) % taps] * weights[tap];
    // Clamping before scaling keeps the product within 16 bits.
    return std::int16_t(32'767 * std::clamp(sum, -1.0F, 1.0F));
}

} // namespace sollerin
