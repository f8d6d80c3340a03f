#pragma once

#include "Sollerin/avatar/CameraFailure.h"

#include <QByteArray>
#include <functional>

namespace sollerin {

// Where one device session delivers its composed frames. It is started once and never again after `stop`.
class AvatarDestination {
public:
    virtual ~AvatarDestination() = default;

    // Set it before `start`. It runs on the main thread, perhaps more than once, when delivery fails by itself, and
    // never after `stop`. It may destroy the destination.
    std::function<void()> failed;

    virtual bool ready() const = 0;
    // The uptime at which a consumer last took an avatar frame; 0 until the first.
    virtual double lastAvatarDrain() const = 0;

    // After a failure nothing is left running.
    virtual std::expected<void, CameraFailure> start() = 0;
    // Delivery stops by itself after 1.35 s without one.
    virtual void pulse() = 0;
    // Never waits. `captured` is the uptime at which the frame was asked for. False means dropped, not failed.
    virtual bool submit(const QByteArray& frame, double captured, std::uint64_t generation) = 0;
    virtual void stop() = 0;
};

} // namespace sollerin
