#include "SollerinCameraExtension/WebcamSession.h"

#include "platform/core/UnixSocket.h"

#include <cstring>
#include <ranges>

namespace sollerin {
namespace {

constexpr std::size_t sinkQueueSize = 2;

// Our own frames follow the link's among the source's shared frames: some that stay black, then some that take a copy
// of the link's frame on show.
constexpr std::size_t blackFrames = 2;
constexpr std::size_t copyFrames = 2;
constexpr std::size_t firstBlack = FrameMemory::slotCount;
constexpr std::size_t firstCopy = firstBlack + blackFrames;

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
    auto own = FrameMemory::create(blackFrames + copyFrames);
    if (!own || !VideoSource::serverAnswers() || !sendPacket(sink.get(), toBytes(webcamDescription())))
        return std::unexpected(Webcam::Problem::unavailable);
    for (std::size_t slot = 0; slot < blackFrames; ++slot)
        fillWithBlack(own->slot(slot));
    return std::unique_ptr<WebcamSession>(
        new WebcamSession(std::move(sink), owner, std::move(own), std::move(onRevoke)));
}

WebcamSession::WebcamSession(FileDescriptor sink, pid_t owner, std::unique_ptr<FrameMemory> own,
                             std::function<void()> onRevoke)
    : sink_(std::move(sink))
    , owner_(owner)
    , own_(std::move(own))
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

// The link's slots, then our own frames.
std::vector<VideoSource::SharedFrame> WebcamSession::sharedFrames() const
{
    std::vector<VideoSource::SharedFrame> frames;
    for (std::size_t slot = 0; slot < FrameMemory::slotCount; ++slot)
        frames.push_back({memory_->descriptor(), slot * Webcam::bytes, memory_->slot(slot).data()});
    for (std::size_t slot = 0; slot < own_->slots(); ++slot)
        frames.push_back({own_->descriptor(), slot * Webcam::bytes, own_->slot(slot).data()});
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

// Every tick sends a frame while anyone watches, the same picture again when nothing newer came.
bool WebcamSession::show()
{
    if (!source_)
        return true;
    sent_ = frameToShow();
    return source_->publishShared(*sent_, uptimeNanoseconds());
}

// The frame sent on the last tick stays with the consumers until the cycle after it, and one that they hold cannot go
// out, so a picture that stays on show goes out from other frames in turn: black from our black frames, the link's
// frame from its slot and from our copies of it. When none is free, the tick only takes back what they are done with.
std::size_t WebcamSession::frameToShow()
{
    const auto isFree = [this](std::size_t frame) { return frame != sent_ && !source_->isLent(frame); };
    const auto firstFree = [&](std::size_t first, std::size_t count) {
        const auto frames = std::views::iota(first, first + count);
        const auto free = std::ranges::find_if(frames, isFree);
        return free == frames.end() ? std::nullopt : std::optional(*free);
    };
    if (!last_)
        return firstFree(firstBlack, blackFrames).value_or(firstBlack);
    if (isFree(*last_))
        return *last_;
    const auto copy = firstFree(firstCopy, copyFrames);
    if (!copy)
        return *last_;
    std::ranges::copy(memory_->slot(*last_), own_->slot(*copy - firstBlack).begin());
    return *copy;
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
