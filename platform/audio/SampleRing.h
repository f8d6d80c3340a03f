#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace sollerin {

// Carries samples from one writing thread to one reading thread without locks or allocation.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity)
        : storage_(capacity)
    {
    }

    std::uint64_t written() const { return written_; }
    std::uint64_t taken() const { return taken_; }
    std::size_t size() const
    {
        const std::uint64_t taken = taken_;
        return std::size_t(written_ - taken);
    }
    std::size_t room() const { return storage_.size() - size(); }

    // For the writer: all of the samples, or none when they do not fit.
    bool write(std::span<const float> samples)
    {
        return write(samples.size(), [&](std::size_t index) { return samples[index]; });
    }

    template <typename SampleAt>
    bool write(std::size_t count, SampleAt sampleAt)
    {
        if (count > room())
            return false;
        float* const cells = storage_.data();
        const std::size_t capacity = storage_.size();
        const std::uint64_t start = written_;
        for (std::size_t index = 0; index < count; ++index)
            cells[(start + index) % capacity] = sampleAt(index);
        written_ = start + count;
        return true;
    }

    // For the reader: fills the front of `samples` and says how many there were. What was said does not linger here.
    std::size_t read(std::span<float> samples) { return take(samples.data(), samples.size()); }
    std::size_t discard(std::size_t count) { return take(nullptr, count); }

private:
    std::size_t take(float* destination, std::size_t wanted)
    {
        const std::size_t count = std::min(wanted, size());
        for (std::size_t done = 0; done < count;) {
            const std::size_t slot = (taken_ + done) % storage_.size();
            const std::size_t run = std::min(count - done, storage_.size() - slot);
            if (destination)
                std::copy_n(&storage_[slot], run, destination + done);
            std::fill_n(&storage_[slot], run, 0.0F);
            done += run;
        }
        taken_ += count;
        return count;
    }

    std::vector<float> storage_;
    std::atomic<std::uint64_t> written_ = 0;
    std::atomic<std::uint64_t> taken_ = 0;
};

} // namespace sollerin
