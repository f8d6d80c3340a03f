#pragma once

#include <atomic>
#include <thread>

namespace sollerin {

// Lets one controlling thread have state to itself that a real-time cycle also uses. Only the controller ever waits: a
// cycle that finds the gate closed leaves the state alone.
class CycleGate {
public:
    // For the cycle. False when the gate was closed and `work` did not run.
    template <typename Work>
    bool pass(Work work)
    {
        inside_ = true;
        const bool open = !closed_;
        if (open)
            work();
        inside_ = false;
        return open;
    }

    // Returns once no cycle is inside any more.
    void close()
    {
        closed_ = true;
        while (inside_)
            std::this_thread::yield();
    }
    void open() { closed_ = false; }
    bool closed() const { return closed_; }

private:
    std::atomic<bool> closed_ = false;
    std::atomic<bool> inside_ = false;
};

} // namespace sollerin
