#pragma once

#include <cstdint>
#include <optional>

namespace sollerin {

// Numbers a stream's frames from the server's clock, so that a cycle which went by without the stream shows as a jump.
class StreamClock {
public:
    struct Tick {
        // The node whose clock drives the cycle. Positions of different drivers have nothing in common.
        std::uint32_t driver = 0;
        std::uint64_t position = 0;
        std::uint64_t duration = 0;
        std::uint32_t rate = 0;
        std::uint64_t nanoseconds = 0;
    };

    // The sample time of a block of `frames` frames, at the stream's own rate, that was exchanged in this tick.
    std::int64_t advance(const Tick& tick, std::int64_t frames, int rate);

private:
    std::optional<Tick> last_;
    std::int64_t next_ = 0;
};

} // namespace sollerin
