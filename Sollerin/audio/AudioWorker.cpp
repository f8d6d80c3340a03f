/*
 * Runs a repeating tick on a serial queue as a chain of one-shot timers, each holding the tick
 * weakly, so that replacing or dropping tick_ ends the chain.
 */
#include "Sollerin/audio/AudioWorker.h"

#include "platform/audio/Scheduling.h"

namespace sollerin {

AudioWorker::AudioWorker(const QString& name)
    : queue_("com.quorvanestudio.sollerin.hal." + name)
{
    queue_.async(preferPromptWaking);
}

void AudioWorker::schedule(int milliseconds, std::function<void()> tick)
{
    sync([&] {
        const double period = milliseconds / 1000.0;
        tick_ = std::make_shared<std::function<void()>>(std::move(tick));
        arm(uptime() + period, period, tick_);
    });
}

void AudioWorker::stop()
{
    sync([this] { tick_.reset(); });
}

void AudioWorker::arm(double due, double period, const std::shared_ptr<std::function<void()>>& tick)
{
    queue_.asyncAfter(Seconds(due - uptime()), [this, due, period, scheduled = std::weak_ptr(tick)] {
        const auto running = scheduled.lock();
        if (!running)
            return;
        // Armed first, because the tick may destroy this worker.
        const double missed = std::floor((uptime() - due) / period);
        // With a period of 20 ms, a tick due at 100 that runs at 150 has missed floor(2.5) = 2, so
        // the next is due at 160.
        arm(due + (std::max(missed, 0.0) + 1) * period, period, running);
        (*running)();
    });
}

} // namespace sollerin
