#include "platform/audio/Resampler.h"

#include <soxr.h>

#include <cmath>

namespace sollerin {

void Resampler::Deleter::operator()(soxr* converter) const
{
    soxr_delete(converter);
}

Resampler::Resampler(soxr* converter, double ratio)
    : converter_(converter)
    , ratio_(ratio)
{
}

std::optional<Resampler> Resampler::create(int fromRate, int toRate)
{
    if (fromRate < 1 || toRate < 1)
        return std::nullopt;
    // The finer filters work in long blocks, which would hold back the end of every sentence.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
    soxr* converter = soxr_create(fromRate, toRate, 1, nullptr, nullptr, &quality, nullptr);
    if (!converter)
        return std::nullopt;
    return Resampler(converter, double(toRate) / fromRate);
}

std::optional<std::vector<float>> Resampler::process(std::span<const float> samples)
{
    // No input would tell the library that the stream is over.
    if (samples.empty())
        return std::vector<float>();

    std::vector<float> output(std::size_t(std::ceil(double(samples.size()) * ratio_ + soxr_delay(converter_.get()))) +
                              1);
    std::size_t produced = 0;
    if (soxr_process(converter_.get(), samples.data(), samples.size(), nullptr, output.data(), output.size(),
                     &produced))
        return std::nullopt;
    output.resize(produced);
    return output;
}

void Resampler::reset()
{
    soxr_clear(converter_.get());
}

std::optional<std::vector<float>> resample(std::span<const float> samples, int fromRate, int toRate)
{
    if (fromRate < 1 || toRate < 1)
        return std::nullopt;
    if (fromRate == toRate || samples.empty())
        return std::vector(samples.begin(), samples.end());

    const std::size_t count = samples.size() * std::size_t(toRate) / std::size_t(fromRate);
    // The library rounds to the nearest sample, so it may have one more to give.
    std::vector<float> output(count + 1);
    std::size_t produced = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    if (soxr_oneshot(fromRate, toRate, 1, samples.data(), samples.size(), nullptr, output.data(), output.size(),
                     &produced, nullptr, &quality, nullptr) ||
        produced < count)
        return std::nullopt;
    output.resize(count);
    return output;
}

} // namespace sollerin
