/*
 * Runs one action at a due time on the uptime clock. Qt may wake it early, so each wake-up checks
 * the due time and arms again for what is left.
 */
#include "platform/core/Timer.h"

#include <cmath>

namespace sollerin {

void Timer::once(Seconds delay, std::function<void()> action)
{
    action_ = std::make_shared<std::function<void()>>(std::move(action));
    due_ = uptime() + delay.count();
    interval_ = 0;
    arm();
}

void Timer::repeat(Seconds interval, std::function<void()> action)
{
    once(interval, std::move(action));
    // Set afterwards, because once clears it.
    interval_ = interval.count();
}

void Timer::stop()
{
    if (id_ != 0)
        killTimer(std::exchange(id_, 0));
    action_.reset();
}

void Timer::arm()
{
    if (id_ != 0)
        killTimer(id_);
    id_ = startTimer(Deadline(Seconds(due_ - uptime())).remainingMilliseconds(), Qt::PreciseTimer);
}

void Timer::timerEvent(QTimerEvent*)
{
    const double now = uptime();
    if (now < due_)
        return arm();

    const auto action = action_;
    if (interval_ > 0) {
        // Due at 10 with interval 2, a wake-up at 15 gives 10 + 2 * (2 + 1) = 16.
        due_ += interval_ * (std::floor((now - due_) / interval_) + 1);
        arm();
    } else {
        stop();
    }
    (*action)();
}

} // namespace sollerin
