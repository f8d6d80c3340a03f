/*
 * Connects to the extension, passes it the frame memory and then sends samples that carry only a
 * time and a slot number. One sample is under way at a time: `enqueue` sets `inFlight_`, and
 * `collectNotices` must settle it before the next. The buffers in `inFlight_` and `shown_` keep
 * the pool from reusing a slot that the extension may still read.
 */
#include "SollerinCameraLink/WebcamSink.h"

#include "platform/core/Try.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"
#include "webcam_shared/SignedWebcam.h"

#include <cstring>
#include <thread>

namespace sollerin {
namespace {

constexpr auto connectLimit = 4s;
constexpr auto retryPause = 40ms;
constexpr qsizetype maxDescriptionBytes = 1024;
constexpr auto unavailable = std::unexpected(Webcam::Problem::unavailable);

// The device exists only once the extension has accepted us, so we connect first and look at the device afterwards.
FileDescriptor findWebcam(const QString& team, const Deadline& deadline)
{
    auto stream = connectTo(sinkSocketPath(), SocketKind::packets);
    const auto peer = stream ? peerOfSocket(stream->get()) : std::nullopt;
    if (!peer || !SignedWebcam::accepts(peer->pid, Webcam::extensionID, team))
        return {};
    const auto greeting = receivePacket(stream->get(), maxDescriptionBytes, deadline);
    // The greeting must equal our own description byte for byte. Otherwise the empty descriptor
    // makes `connect` try again until its limit.
    return greeting && greeting->bytes == toBytes(webcamDescription()) ? std::move(*stream) : FileDescriptor();
}

} // namespace

std::expected<WebcamSink, Webcam::Problem> WebcamSink::connect(const QString& team, const FramePool& pool)
{
    for (const Deadline deadline(connectLimit); !deadline.hasPassed(); std::this_thread::sleep_for(retryPause)) {
        FileDescriptor stream = findWebcam(team, deadline);
        if (!stream)
            continue;
        // The extension takes the memory from the descriptor attached to this first packet.
        if (!sendPacket(stream.get(), "start", pool.descriptor()))
            break;
        return WebcamSink(std::move(stream));
    }
    return unavailable;
}

bool WebcamSink::enqueue(const WebcamFeed::Sample& sample)
{
    const SinkSample message{sample.time, sample.pixels->index};
    if (inFlight_ || !sendPacket(stream_.get(), {reinterpret_cast<const char*>(&message), sizeof message}))
        return false;
    inFlight_ = sample.pixels;
    return true;
}

std::expected<std::optional<SinkNotice::Kind>, Webcam::Problem> WebcamSink::collectNotices()
{
    // Takes only what has already arrived and does not wait for more.
    while (waitUntilReadable(stream_.get(), Deadline(0s))) {
        const auto packet = receivePacket(stream_.get(), sizeof(SinkNotice), Deadline(0s));
        if (!packet || packet->bytes.size() != sizeof(SinkNotice))
            return unavailable;
        SinkNotice notice{};
        std::memcpy(&notice, packet->bytes.constData(), sizeof notice);
        TRY(apply(notice));
    }
    // Each outcome is reported once; nothing is returned while the sample is still under way.
    return std::exchange(taken_, std::nullopt);
}

std::expected<void, Webcam::Problem> WebcamSink::apply(SinkNotice notice)
{
    using enum SinkNotice::Kind;
    if (notice.slot >= shown_.size())
        return unavailable;
    if (notice.kind == released) {
        shown_[notice.slot].reset();
        return {};
    }
    // With slot 1 in flight, a `shown` for slot 2 is an error, as is any unknown kind.
    if (!inFlight_ || inFlight_->index != notice.slot || (notice.kind != shown && notice.kind != dropped))
        return unavailable;
    // A shown frame stays held until its `released` notice, while a dropped one is let go at once.
    if (notice.kind == shown)
        shown_[notice.slot] = inFlight_;
    inFlight_.reset();
    taken_ = notice.kind;
    return {};
}

} // namespace sollerin
