/*
 * Passes chunks through a resampler that lives from one `convert` to the next, so they must come
 * in order, and `reset` marks the break between two unrelated stretches of sound.
 */
#include "Sollerin/realtime_audio/MacLiveConverter.h"

#include <algorithm>
#include <cmath>

namespace sollerin {
namespace {

constexpr std::size_t maxSamples = 8192;

bool allFinite(std::span<const float> samples)
{
    return std::ranges::all_of(samples, [](float sample) { return std::isfinite(sample); });
}

} // namespace

std::optional<MacLiveConverter> MacLiveConverter::create(int sourceRate, int targetRate)
{
    MacLiveConverter converter;
    if (sourceRate == targetRate)
        return converter;
    converter.resampler_ = Resampler::create(sourceRate, targetRate);
    return converter.resampler_ ? std::optional(std::move(converter)) : std::nullopt;
}

std::optional<std::vector<float>> MacLiveConverter::convert(std::span<const float> samples)
{
    // No samples at all is an error here, so a caller with nothing to convert has to return
    // earlier, as `forwardInput` does.
    if (samples.empty() || samples.size() > maxSamples || !allFinite(samples))
        return std::nullopt;
    if (!resampler_)
        return std::vector(samples.begin(), samples.end());
    auto converted = resampler_->process(samples);
    // `allFinite` holds for an empty result, so that counts as success.
    return converted && allFinite(*converted) ? std::move(converted) : std::nullopt;
}

void MacLiveConverter::reset()
{
    if (resampler_)
        resampler_->reset();
}

} // namespace sollerin
