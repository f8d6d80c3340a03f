#pragma once

#include "platform/audio/Resampler.h"

namespace sollerin {

// Converts one direction of a live route between a device's rate and the wire's, as one continuous stream.
class MacLiveConverter {
public:
    static std::optional<MacLiveConverter> create(int sourceRate, int targetRate);

    // Nothing unless there are 1 to 8,192 samples, all finite. The answer may be empty.
    std::optional<std::vector<float>> convert(std::span<const float> samples);
    void reset();

private:
    // None between equal rates.
    std::optional<Resampler> resampler_;
};

} // namespace sollerin
