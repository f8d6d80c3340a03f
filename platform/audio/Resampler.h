#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

struct soxr;

namespace sollerin {

// Converts one continuous stream of mono samples to another rate. The filter holds a few milliseconds back.
class Resampler {
public:
    static std::optional<Resampler> create(int fromRate, int toRate);

    std::optional<std::vector<float>> process(std::span<const float> samples);
    // Forgets what the filter holds, so that the next samples begin a new stream.
    void reset();

private:
    struct Deleter {
        void operator()(soxr* converter) const;
    };
    Resampler(soxr* converter, double ratio);

    std::unique_ptr<soxr, Deleter> converter_;
    double ratio_;
};

// A whole mono recording at the highest quality: exactly count × toRate / fromRate samples, rounded down.
std::optional<std::vector<float>> resample(std::span<const float> samples, int fromRate, int toRate);

} // namespace sollerin
