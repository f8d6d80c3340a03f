#include "SollerinCameraLink/WebcamSink.h"

#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"
#include "webcam_shared/SignedWebcam.h"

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
    return greeting && greeting->bytes == toBytes(webcamDescription()) ? std::move(*stream) : FileDescriptor();
}

} // namespace

std::expected<WebcamSink, Webcam::Problem> WebcamSink::connect(const QString& team, const FramePool& pool)
{
    for (const Deadline deadline(connectLimit); !deadline.hasPassed(); std::this_thread::sleep_for(retryPause)) {
        FileDescriptor stream = findWebcam(team, deadline);
        if (!stream)
            continue;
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

std::expected<bool, Webcam::Problem> WebcamSink::collectReceipt()
{
    if (!waitUntilReadable(stream_.get(), Deadline(0s)))
        return false;
    const auto receipt = receivePacket(stream_.get(), sizeof(SinkReceipt), Deadline(0s));
    if (!receipt || !inFlight_)
        return unavailable;
    if (receipt->bytes.front() == std::to_underlying(SinkReceipt::shown))
        onShow_ = inFlight_;
    inFlight_.reset();
    return true;
}

} // namespace sollerin
