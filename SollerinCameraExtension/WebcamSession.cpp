#include "SollerinCameraExtension/WebcamSession.h"

#include "platform/core/UnixSocket.h"

#include <cstring>

namespace sollerin {
namespace {

constexpr std::size_t sinkQueueSize = 2;

VideoSource::Description cameraDescription()
{
    return {Webcam::uid,
            Webcam::name,
            {Webcam::width, Webcam::height},
            Webcam::framesPerSecond,
            {{"device.vendor.name", "Quorvane Studio"},
             {"device.product.name", Webcam::name},
             {"device.serial", Webcam::deviceID},
             {"object.path", QString("sollerin:") + Webcam::sourceID},
             // Programs get the avatar when they choose it, never in place of a real camera.
             {"priority.session", "0"}}};
}

} // namespace

std::expected<std::unique_ptr<WebcamSession>, Webcam::Problem> WebcamSession::create(FileDescriptor sink, pid_t owner,
                                                                                     std::function<void()> onRevoke)
{
    auto source = VideoSource::create(cameraDescription());
    if (!source || !sendPacket(sink.get(), toBytes(webcamDescription())))
        return std::unexpected(Webcam::Problem::unavailable);
    return std::unique_ptr<WebcamSession>(
        new WebcamSession(std::move(sink), owner, std::move(source), std::move(onRevoke)));
}

WebcamSession::WebcamSession(FileDescriptor sink, pid_t owner, std::unique_ptr<VideoSource> source,
                             std::function<void()> onRevoke)
    : sink_(std::move(sink))
    , owner_(owner)
    , source_(std::move(source))
    , onRevoke_(std::move(onRevoke))
    , black_(Webcam::bytes, Qt::Uninitialized)
    , lease_(owner, uptime())
    , watch_(sink_.get(), DescriptorWatch::Event::readable, [this] { receive(); })
{
    fillWithBlack(black_);
    timer_.repeat(Seconds(Webcam::period), [this] { tick(); });
}

// The socket closes when the owner stops the stream, disconnects or exits, and each of those ends the session.
void WebcamSession::receive()
{
    auto packet = receivePacket(sink_.get(), sizeof(SinkSample), Deadline(0s));
    if (!packet || packet->sender != owner_)
        return revoke();

    if (!memory_) {
        memory_ = FrameMemory::open(std::move(packet->attachment));
        if (!memory_)
            revoke();
    } else if (packet->bytes.size() == sizeof(SinkSample) && queued_.size() < sinkQueueSize) {
        std::memcpy(&queued_.emplace_back(), packet->bytes.constData(), sizeof(SinkSample));
    } else {
        revoke();
    }
}

void WebcamSession::tick()
{
    const double now = uptime();
    if (!lease_.fresh(now))
        last_.reset();
    if (!lease_.accepts(owner_, now) || !show() || !consume())
        revoke();
}

bool WebcamSession::show()
{
    return source_->publish(last_ ? QByteArrayView(memory_->slot(*last_)) : QByteArrayView(black_),
                            uptimeNanoseconds());
}

bool WebcamSession::consume()
{
    if (queued_.empty())
        return true;
    const SinkSample sample = queued_.front();
    queued_.pop_front();

    const bool shown =
        sample.slot < FrameMemory::slotCount && lease_.advance(owner_, Webcam::seconds(sample.time), uptime());
    if (shown)
        last_ = sample.slot;
    return sendPacket(sink_.get(),
                      QByteArray(1, std::to_underlying(shown ? SinkReceipt::shown : SinkReceipt::dropped)));
}

void WebcamSession::revoke()
{
    watch_.setEnabled(false);
    last_.reset();
    show();
    // Consumers keep the last frame that reached them, so the black one gets a moment to arrive.
    timer_.once(Seconds(Webcam::period), [this] { notify(onRevoke_); });
}

} // namespace sollerin
