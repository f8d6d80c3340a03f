#pragma once

#include "platform/core/Clock.h"

#include <QObject>
#include <functional>
#include <memory>

namespace sollerin {

// One pending wait on the main run loop; a new one replaces the old. The action may restart, stop or destroy the
// timer, and never runs after the timer is gone, so a member timer may capture `this`.
class Timer : private QObject {
public:
    void once(Seconds delay, std::function<void()> action);
    // Keeps to the exact interval over time (1/30 s is not 33 ms); ticks that were missed are dropped.
    void repeat(Seconds interval, std::function<void()> action);
    void stop();
    bool isActive() const { return id_ != 0; }

private:
    void timerEvent(QTimerEvent*) override;
    void arm();

    std::shared_ptr<std::function<void()>> action_;
    double due_ = 0;
    double interval_ = 0;
    int id_ = 0;
};

} // namespace sollerin
