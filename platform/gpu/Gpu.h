#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace sollerin {

// The process's one OpenGL device. It needs no window: its context lives on a thread of its own, and all drawing is
// handed to that thread. Any thread may call it.
class Gpu {
public:
    // Null where the machine has no OpenGL 3.3 driver. A software driver counts.
    static Gpu* shared();

    void post(std::function<void()> work);
    // Waits for the work.
    void run(const std::function<void()>& work);

    // The driver's figure for its memory, else half of the RAM that it shares with the processor.
    std::uint64_t workingSetBytes() const;
    // What this process's textures hold.
    std::uint64_t allocatedBytes() const;

private:
    friend class GpuTexture;
    struct State;

    Gpu();
    ~Gpu();
    void countAllocation(std::int64_t bytes);

    std::unique_ptr<State> state_;
};

} // namespace sollerin
