#pragma once

#include "platform/core/SerialQueue.h"

namespace sollerin {

// The thread on which one owner moves samples on a clock: a serial queue with one repeating timer. Declare it after
// the members that its ticks use.
class AudioWorker {
public:
    explicit AudioWorker(const QString& name);

    // Runs `work` on the worker and waits for it; at once when already there.
    template <typename Work>
    auto sync(Work work) const
    {
        return queue_.sync(std::move(work));
    }

    // For opening devices, which must not happen on the main thread. A queue here always has a thread of its own.
    bool prime(const std::function<bool()>& work) const { return sync(work); }

    // Replaces the timer. The first tick comes after one period; ticks that were missed are dropped.
    void schedule(int milliseconds, std::function<void()> tick);
    // No tick begins once this has returned. A tick may call it.
    void stop();

private:
    void arm(double due, double period, const std::shared_ptr<std::function<void()>>& tick);

    std::shared_ptr<std::function<void()>> tick_;
    mutable SerialQueue queue_;
};

} // namespace sollerin
