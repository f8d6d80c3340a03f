#pragma once

#include "webcam_shared/Webcam.h"

#include <cmath>
#include <optional>
#include <sys/types.h>

namespace sollerin {

// How long the link may keep the webcam: each fresh frame renews the lease, and nothing else does.
class WebcamLease {
public:
    WebcamLease(pid_t owner, double now)
        : owner_(owner)
        , deadline_(now + Webcam::leaseLife)
    {
    }

    bool accepts(pid_t client, double now) const { return client == owner_ && std::isfinite(now) && now < deadline_; }

    // Takes a frame with the presentation time `pts`, if it is the owner's, fresh and newer than the last.
    bool advance(pid_t sender, double pts, double now)
    {
        if (!accepts(sender, now) || !isFresh(now - pts) || pts <= latest_)
            return false;
        latest_ = pts;
        deadline_ = pts + Webcam::leaseLife;
        return true;
    }

    // Whether the last frame that was taken may still be shown.
    bool fresh(double now) const { return latest_ && now < deadline_ && isFresh(now - *latest_); }

private:
    static bool isFresh(double age) { return age >= -Webcam::clockTolerance && age < Webcam::frameLife; }

    pid_t owner_;
    double deadline_;
    std::optional<double> latest_;
};

} // namespace sollerin
