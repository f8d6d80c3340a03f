#include "SollerinCameraExtension/WebcamSession.h"

#include "platform/core/UnixSocket.h"

#include <cstring>

namespace sollerin {
namespace {

constexpr std::size_t sinkQueueSize = 2;
constexpr std::size_t blackFrame = FrameMemory::slotCount;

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
    auto black = FrameMemory::create(1);
    if (!black || !VideoSource::serverAnswers() || !sendPacket(sink.get(), toBytes(webcamDescription())))
        return std::unexpected(Webcam::Problem::unavailable);
    fillWithBlack(black->slot(0));
    return std::unique_ptr<WebcamSession>(
        new WebcamSession(std::move(sink), owner, std::move(black), std::move(onRevoke)));
}

WebcamSession::WebcamSession(FileDescriptor sink, pid_t owner, std::unique_ptr<FrameMemory> black,
                             std::function<void()> onRevoke)
    : sink_(std::move(sink))
    , owner_(owner)
    , black_(std::move(black))
    , onRevoke_(std::move(onRevoke))
    , lease_(owner, uptime())
    , watch_(sink_.get(), DescriptorWatch::Event::readable, [this] { receive(); })
{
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
        if (memory_)
            source_ = VideoSource::create(cameraDescription(), sharedFrames());
        if (!source_)
            revoke();
    } else if (packet->bytes.size() == sizeof(SinkSample) && queued_.size() < sinkQueueSize) {
        std::memcpy(&queued_.emplace_back(), packet->bytes.constData(), sizeof(SinkSample));
    } else {
        revoke();
    }
}

// The link's slots, then our black frame.
std::vector<VideoSource::SharedFrame> WebcamSession::sharedFrames() const
{
    std::vector<VideoSource::SharedFrame> frames;
    for (std::size_t slot = 0; slot < FrameMemory::slotCount; ++slot)
        frames.push_back({memory_->descriptor(), slot * Webcam::bytes, memory_->slot(slot).data()});
    frames.push_back({black_->descriptor(), 0, black_->slot(0).data()});
    return frames;
}

void WebcamSession::tick()
{
    const double now = uptime();
    if (!lease_.fresh(now))
        last_.reset();
    if (!lease_.accepts(owner_, now) || !show() || !consume() || !release())
        revoke();
}

bool WebcamSession::show()
{
    return !source_ || source_->publishShared(last_.value_or(blackFrame), uptimeNanoseconds());
}

bool WebcamSession::consume()
{
    if (queued_.empty())
        return true;
    const SinkSample sample = queued_.front();
    queued_.pop_front();

    const bool shown =
        sample.slot < FrameMemory::slotCount && lease_.advance(owner_, Webcam::seconds(sample.time), uptime());
    if (shown) {
        last_ = sample.slot;
        held_.set(sample.slot);
    }
    return tell({shown ? SinkNotice::Kind::shown : SinkNotice::Kind::dropped, static_cast<std::uint8_t>(sample.slot)});
}

// Gives the link back the slots that are neither on show nor with a consumer.
bool WebcamSession::release()
{
    for (std::size_t slot = 0; slot < held_.size(); ++slot) {
        if (!held_.test(slot) || slot == last_ || (source_ && source_->isLent(slot)))
            continue;
        held_.reset(slot);
        if (!tell({SinkNotice::Kind::released, static_cast<std::uint8_t>(slot)}))
            return false;
    }
    return true;
}

bool WebcamSession::tell(SinkNotice notice)
{
    return sendPacket(sink_.get(), {reinterpret_cast<const char*>(&notice), sizeof notice});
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
