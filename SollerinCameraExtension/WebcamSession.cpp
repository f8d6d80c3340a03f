#include "SollerinCameraExtension/WebcamSession.h"

#include "platform/core/UnixSocket.h"

#include <array>
#include <cstring>
#include <ranges>

namespace sollerin {
namespace {

constexpr std::size_t sinkQueueSize = 2;

// A consumer that reads frames where they lie keeps each until the next has come, and takes nothing in a frame that it
// still keeps, yet PipeWire hands a frame back to us a cycle after it went out. So a picture that stays on show goes
// out from this many frames in turn, each again only this many ticks later: room for consumers that give frames back
// within two ticks.
constexpr std::size_t framesInTurn = 4;
// Our own frames follow the link's among the source's shared frames: black ones, then copies of the link's frame on
// show, which take turns with its slot.
constexpr std::size_t firstBlack = FrameMemory::slotCount;
constexpr std::size_t firstCopy = firstBlack + framesInTurn;
constexpr std::size_t copyFrames = framesInTurn - 1;
// How often the black frame that ends a session is offered, a period apart, when the consumers still hold every one.
constexpr int blackAttempts = 3;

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
    auto own = FrameMemory::create(framesInTurn + copyFrames);
    if (!own || !VideoSource::serverAnswers() || !sendPacket(sink.get(), toBytes(webcamDescription())))
        return std::unexpected(Webcam::Problem::unavailable);
    for (std::size_t slot = 0; slot < framesInTurn; ++slot)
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
    , copied_(copyFrames)
    , sentOn_(firstCopy + copyFrames)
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
    return !source_ || offer() != VideoSource::Delivery::serverGone;
}

VideoSource::Delivery WebcamSession::offer()
{
    const auto frame = frameToShow();
    const auto delivery = source_->publishShared(frame, uptimeNanoseconds());
    if (delivery == VideoSource::Delivery::sent)
        sentOn_[*frame] = ++sends_;
    return delivery;
}

// A picture that stays on show goes out from several frames in turn: black from our black frames, the link's frame
// from its slot and from our copies of it. The turn goes to the free frame that went out longest ago, which is also
// the only kind that a copy may overwrite. When none is free, nothing goes out and the tick only takes back what the
// consumers are done with.
std::optional<std::size_t> WebcamSession::frameToShow()
{
    std::array<std::size_t, framesInTurn> turns{};
    for (std::size_t turn = 0; turn < framesInTurn; ++turn)
        turns[turn] = last_ ? (turn == 0 ? *last_ : firstCopy + turn - 1) : firstBlack + turn;
    auto free = turns | std::views::filter([this](std::size_t frame) { return !source_->isLent(frame); });
    const auto frame = std::ranges::min_element(free, {}, [this](std::size_t frame) { return sentOn_[frame]; });
    if (frame == free.end())
        return std::nullopt;
    if (*frame >= firstCopy && copied_[*frame - firstCopy] != accepted_) {
        std::ranges::copy(memory_->slot(*last_), own_->slot(*frame - firstBlack).begin());
        copied_[*frame - firstCopy] = accepted_;
    }
    return *frame;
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
        ++accepted_;
        // A new frame goes out from the link's own slot first.
        sentOn_[sample.slot] = 0;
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
    leaveBlack(blackAttempts);
}

// Consumers keep the last frame that reached them, so the black one must go out, and then gets a moment to arrive
// before the device goes.
void WebcamSession::leaveBlack(int attempts)
{
    const bool held = source_ && offer() == VideoSource::Delivery::held;
    timer_.once(Seconds(Webcam::period), [this, attempts, again = held && attempts > 1] {
        if (again)
            leaveBlack(attempts - 1);
        else
            notify(onRevoke_);
    });
}

} // namespace sollerin
