/*
 * Chooses what the link sends next from the packets it has received. `receive` keeps at most one
 * waiting frame, and `next` takes it or falls back to black. After a stop, or a silence as long as
 * the lease, both fail, and a late heartbeat is refused too.
 */
#include "SollerinCameraLink/WebcamFeed.h"

namespace sollerin {
namespace {

bool isFresh(std::int64_t captured, std::int64_t now)
{
    return Webcam::seconds(now - captured) < Webcam::frameLife;
}

} // namespace

WebcamFeed::WebcamFeed(FrameBuffer black, Clock clock)
    : black_(std::move(black))
    , clock_(std::move(clock))
    , lastHeartbeat_(clock_())
{
    fillWithBlack(black_->pixels);
}

bool WebcamFeed::alive() const
{
    const std::lock_guard lock(lock_);
    return isLive(clock_());
}

// Call it with `lock_` held.
bool WebcamFeed::isLive(std::int64_t now) const
{
    const double silence = Webcam::seconds(now - lastHeartbeat_);
    return !stopped_ && silence >= -Webcam::clockTolerance && silence < Webcam::leaseLife;
}

std::expected<void, Webcam::Problem> WebcamFeed::receive(WebcamPacket packet)
{
    const std::lock_guard lock(lock_);
    const std::int64_t now = clock_();
    if (packet.kind == Webcam::PacketKind::stop) {
        stopped_ = true;
        pending_.reset();
        return {};
    }
    if (!isLive(now))
        return std::unexpected(Webcam::Problem::unavailable);
    if (packet.kind == Webcam::PacketKind::heartbeat) {
        lastHeartbeat_ = now;
        return {};
    }

    // The sequence must grow even across generations: after generation 2, sequence 7, a packet of
    // generation 3 with sequence 7 is refused.
    if (packet.captured <= lastSource_ || packet.captured > now || packet.generation == 0 ||
        packet.generation < turn_ || packet.sequence <= sequence_)
        return std::unexpected(Webcam::Problem::invalid);
    turn_ = packet.generation;
    sequence_ = packet.sequence;
    lastSource_ = packet.captured;
    // The waiting frame goes even if the new one has no pixels or is stale, so an older picture
    // never follows a newer one.
    pending_.reset();
    if (packet.pixels && isFresh(packet.captured, now))
        pending_ = Sample{std::move(packet.pixels), packet.captured};
    return {};
}

std::expected<std::optional<WebcamFeed::Sample>, Webcam::Problem> WebcamFeed::next()
{
    const std::lock_guard lock(lock_);
    const std::int64_t now = clock_();
    if (!isLive(now))
        return std::unexpected(Webcam::Problem::unavailable);

    const bool recent = sentAt_ && isFresh(*sentAt_, now);
    if (const auto frame = std::exchange(pending_, std::nullopt)) {
        sentAt_ = frame->time;
        if (isFresh(frame->time, now))
            return frame;
    }
    // Black leaves `sentAt_` alone, so each call returns black until a fresh frame comes.
    return recent ? std::nullopt : std::optional(Sample{black_, now});
}

} // namespace sollerin
