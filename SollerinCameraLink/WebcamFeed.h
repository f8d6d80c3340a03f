#pragma once

#include "SollerinCameraLink/WebcamPacket.h"

#include <functional>
#include <mutex>

namespace sollerin {

// What the link's three threads share: the heartbeat, the order of frames and the newest frame not yet sent.
class WebcamFeed {
public:
    struct Sample {
        FrameBuffer pixels;
        std::int64_t time;
    };
    // Nanoseconds of uptime. It is read under the lock: a time read before would lie behind another thread's.
    using Clock = std::function<std::int64_t()>;

    // Making the feed counts as the first heartbeat.
    WebcamFeed(FrameBuffer black, Clock clock);

    bool alive() const;
    std::expected<void, Webcam::Problem> receive(WebcamPacket packet);
    // What to send now: the waiting frame, black once the last frame is stale, or nothing.
    std::expected<std::optional<Sample>, Webcam::Problem> next();
    bool containsAvatar(const Sample& sample) const { return sample.pixels != black_; }

private:
    bool isLive(std::int64_t now) const;

    const FrameBuffer black_;
    const Clock clock_;
    mutable std::mutex lock_;
    std::int64_t lastHeartbeat_;
    std::optional<Sample> pending_;
    std::optional<std::int64_t> sentAt_;
    std::uint64_t turn_ = 0;
    std::uint64_t sequence_ = 0;
    std::int64_t lastSource_ = 0;
    bool stopped_ = false;
};

} // namespace sollerin
