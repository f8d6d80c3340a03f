#pragma once

#include <chrono>
#include <cstdint>

namespace sollerin {

using namespace std::chrono_literals;
// Any std::chrono duration converts to this: `250ms`, `1.5s`, `Seconds(measured)`.
using Seconds = std::chrono::duration<double>;

// Seconds of CLOCK_MONOTONIC: the same in every process, and not counting sleep.
double uptime();
std::uint64_t uptimeNanoseconds();
// Seconds of CLOCK_BOOTTIME, which counts sleep.
double continuousTime();
// Seconds since 1970.
double wallTime();

// A moment of uptime by which something must have happened.
class Deadline {
public:
    explicit Deadline(Seconds fromNow)
        : end_(uptime() + fromNow.count())
    {
    }

    bool hasPassed() const { return uptime() >= end_; }
    Seconds remaining() const;
    // Rounded up, as poll(2) wants it.
    int remainingMilliseconds() const;

private:
    double end_;
};

} // namespace sollerin
