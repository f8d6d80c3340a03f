/*
 * Holds a lease on the virtual devices and moves audio through them while it lasts. acquire()
 * takes the lease, verify() then pins the device ids, and the sample calls work only once the
 * device they need is pinned. Where the bus is a compatibility bus, epochs, positions and captures
 * are handed to it; otherwise they are built here from driver records that carry this session's
 * token. stop() drops the pins and the lease together, and it makes any open playback stale.
 */
#include "Sollerin/audio/DeviceAudio.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/audio/RandomIdentity.h"

#include <utility>

namespace sollerin {
namespace {

// The driver's queue holds four blocks, so a fifth full one means that reading does not keep up.
constexpr int maxDrainReads = 5;

} // namespace

// The webcam bit is dropped, so a webcam-only selection becomes empty and acquire() refuses it.
// Both casts read bus_, which must therefore stay declared before them; the raw pointers live as
// long as it does.
DeviceAudio::DeviceAudio(DeviceSelection selection, std::shared_ptr<DeviceBus> bus)
    : selection_(selection & DeviceSelection::audio)
    , bus_(std::move(bus))
    , compatibility_(dynamic_cast<CompatibilityAudioBus*>(bus_.get()))
    , live_(dynamic_cast<LiveOutputBus*>(bus_.get()))
    , token_(randomIdentity())
{
}

DeviceAudio::~DeviceAudio()
{
    stop();
}

QByteArray DeviceAudio::lease(std::uint32_t mask) const
{
    return driver::bytesOf(driver::LeaseRecord{.mask = mask, .token = token_});
}

// Answers false when the lease is already acquired, so it is not a way to ask for ownership;
// owns() is.
bool DeviceAudio::acquire()
{
    const auto lock = hold();
    if (acquired_ || selection_.isEmpty() || !bus_->set(driver::leaseSelector, lease(selection_.audioMask())))
        return false;
    // Set before the check, because owns() and stop() both do nothing useful while acquired_ is
    // false.
    acquired_ = true;
    if (!owns())
        stop();
    return acquired_;
}

// Compares the whole record, so another token or another mask counts as lost. A failed read
// compares unequal as well.
bool DeviceAudio::owns() const
{
    const auto lock = hold();
    return acquired_ && bus_->read(driver::holderSelector) == lease(selection_.audioMask());
}

bool DeviceAudio::renew()
{
    const auto lock = hold();
    // The first check keeps the set from claiming a lease that has passed to another holder; the
    // last one confirms the result.
    return owns() && bus_->set(driver::leaseSelector, lease(selection_.audioMask())) && owns();
}

// The first success stores the id and later calls must find the same one. With 7 pinned, an
// endpoint of 9 fails and leaves 7 in place until stop().
bool DeviceAudio::pin(std::optional<AudioDeviceId>& pinned, std::string_view name)
{
    const auto device = bus_->endpoint(name);
    if (!device || (pinned && pinned != device))
        return false;
    pinned = device;
    return true;
}

bool DeviceAudio::verify()
{
    const auto lock = hold();
    return owns() && (!selection_.contains(DeviceSelection::mic) || pin(mic_, "mic")) &&
           (!selection_.contains(DeviceSelection::speaker) || pin(speaker_, "speaker"));
}

void DeviceAudio::stop()
{
    const auto lock = hold();
    if (!std::exchange(acquired_, false))
        return;
    reserveWarning_ = false;
    // Counts on and is never reset, so a playback opened before the stop cannot match a later
    // serial.
    ++micSerial_;
    mic_.reset();
    speaker_.reset();
    bus_->set(driver::leaseSelector, lease(0));
}

std::optional<AudioDeviceId> DeviceAudio::micID() const
{
    const auto lock = hold();
    return mic_;
}

std::optional<AudioDeviceId> DeviceAudio::speakerID() const
{
    const auto lock = hold();
    return speaker_;
}

bool DeviceAudio::micReady() const
{
    const auto lock = hold();
    return mic_ && bus_->running(*mic_);
}

bool DeviceAudio::speakerReady() const
{
    const auto lock = hold();
    return speaker_ && bus_->running(*speaker_);
}

std::optional<DeviceLoss> DeviceAudio::firstLoss() const
{
    const auto lock = hold();
    return compatibility_ ? compatibility_->firstLoss() : std::nullopt;
}

void DeviceAudio::raiseReserveWarning()
{
    const auto lock = hold();
    // Without a lease the warning is dropped. Several raises before a take count as one.
    reserveWarning_ = acquired_;
}

bool DeviceAudio::takeReserveWarning()
{
    const auto lock = hold();
    return std::exchange(reserveWarning_, false);
}

bool DeviceAudio::write(const QByteArray& frames)
{
    const auto lock = hold();
    return mic_ && driver::isBlock(frames) && bus_->set(driver::directWriteSelector, driver::bytesOf(token_) + frames);
}

std::optional<QByteArray> DeviceAudio::read()
{
    const auto lock = hold();
    const auto reply = speaker_ ? bus_->read(driver::directReadSelector) : std::nullopt;
    // A reply too short to hold the token yields no header, which also differs from token_.
    if (!reply || driver::headerOf<std::uint64_t>(*reply) != token_)
        return std::nullopt;
    QByteArray frames = reply->sliced(driver::tokenBytes);
    return driver::isBlock(frames) ? std::optional(std::move(frames)) : std::nullopt;
}

// Needs a speaker that an earlier verify() has pinned. Reads until a block comes back short, which
// shows that the queue is empty: four full blocks and then an empty one succeed, while five full
// ones fail.
bool DeviceAudio::beginInput()
{
    const auto lock = hold();
    if (!speaker_ || !verify() || !speakerReady())
        return false;
    for (int attempt = 0; attempt < maxDrainReads; ++attempt) {
        const auto frames = read();
        if (!frames || frames->size() < driver::blockBytes)
            return frames.has_value();
    }
    return false;
}

std::optional<std::uint64_t> DeviceAudio::openMic()
{
    const auto playback = openPlayback();
    return playback ? std::optional(playback->epoch) : std::nullopt;
}

std::optional<DeviceAudio::Playback> DeviceAudio::openPlayback()
{
    const auto lock = hold();
    if (!verify() || !micReady())
        return std::nullopt;
    const auto epoch = compatibility_ ? compatibility_->startOutput() : nextDriverEpoch();
    if (!epoch)
        return std::nullopt;
    // The new serial makes each earlier Playback stale, even where its holder has not noticed yet.
    return Playback{*epoch, ++micSerial_};
}

// Closes the current epoch with an empty write and then checks that the driver moved on by exactly
// one with clean counters: epoch 4 must become 5 with nothing written. The caller holds the lock,
// which keeps the three steps together.
std::optional<std::uint64_t> DeviceAudio::nextDriverEpoch()
{
    const auto before = position();
    if (!before || submit({}, before->epoch) != WriteResult::accepted)
        return std::nullopt;
    const auto after = position();
    if (!after || after->epoch != before->epoch + 1 || after->written != 0 || after->firstGap != 0)
        return std::nullopt;
    return after->epoch;
}

std::optional<DeviceAudio::Position> DeviceAudio::position()
{
    const auto lock = hold();
    if (!mic_)
        return std::nullopt;
    if (compatibility_)
        return compatibility_->outputPosition();

    const auto reply = bus_->read(driver::positionSelector);
    const auto record = reply ? driver::recordOf<driver::PositionRecord>(*reply) : std::nullopt;
    if (!record || record->token != token_ || record->epoch == 0 || record->valid != 1)
        return std::nullopt;
    // Widened to signed 64 bits, so that a consumed count above the written one gives a negative
    // queue below instead of wrapping round.
    const Position position{record->epoch, record->written, record->consumed, record->firstGap};
    // With 10,000 frames written and 4,000 consumed, 6,000 are queued, which fits the limit of
    // 16,384.
    const std::int64_t queued = position.written - position.consumed;
    if (queued < 0 || queued > driver::queueFrames || position.firstGap > position.written)
        return std::nullopt;
    return position;
}

bool DeviceAudio::write(const QByteArray& frames, std::uint64_t epoch)
{
    return submit(frames, epoch) == WriteResult::accepted;
}

// Empty frames pass the block check on purpose, since they are what closes an epoch.
DeviceAudio::WriteResult DeviceAudio::submit(const QByteArray& frames, std::uint64_t epoch)
{
    const auto lock = hold();
    if (!mic_ || epoch == 0 || !driver::isBlock(frames))
        return WriteResult::rejected;
    if (compatibility_)
        return compatibility_->writeOutput(frames, epoch);
    const bool accepted =
        bus_->set(driver::epochWriteSelector, driver::bytesOf(driver::EpochHeader{token_, epoch}) + frames);
    return accepted ? WriteResult::accepted : WriteResult::rejected;
}

std::optional<QByteArray> DeviceAudio::openSpeaker(std::optional<double> waitForSpeech)
{
    const auto lock = hold();
    if (!verify() || !speakerReady())
        return std::nullopt;
    if (compatibility_)
        return compatibility_->startInput(waitForSpeech);
    if (waitForSpeech)
        return std::nullopt;

    // Full blocks are old sound and are dropped. The first short one, even an empty one, marks the
    // live edge, and its stamp names the capture from there on.
    for (int attempt = 0; attempt < maxDrainReads; ++attempt) {
        const auto stale = capture();
        if (!stale)
            break;
        if (stale->frames.size() < driver::blockBytes)
            return stale->stamp;
    }
    return std::nullopt;
}

std::optional<SpeakerCapture> DeviceAudio::capture()
{
    const auto lock = hold();
    if (!speaker_)
        return std::nullopt;
    if (compatibility_)
        return compatibility_->readInput();

    const auto reply = bus_->read(driver::captureSelector);
    const auto header = reply ? driver::headerOf<driver::CaptureHeader>(*reply) : std::nullopt;
    if (!header || header->token != token_ || header->capture == 0 || header->reserved != 0)
        return std::nullopt;
    // The stamp is bytes 8 to 19, the capture number and the interruption count; the frames start
    // at byte 24.
    SpeakerCapture capture{reply->sliced(driver::tokenBytes, driver::stampBytes), reply->sliced(sizeof *header)};
    return driver::isBlock(capture.frames) ? std::optional(std::move(capture)) : std::nullopt;
}

void DeviceAudio::finishSpeaker(const QByteArray& stamp)
{
    const auto lock = hold();
    if (compatibility_)
        compatibility_->finishInput(stamp);
}

bool DeviceAudio::speakerValid(const QByteArray& stamp)
{
    const auto lock = hold();
    if (!speaker_)
        return false;
    if (compatibility_)
        return compatibility_->inputValid(stamp);
    // Reads once more for a current stamp and discards the frames that come with it, so call this
    // after the wanted frames have been taken.
    const auto fresh = capture();
    return fresh && fresh->stamp == stamp;
}

DeviceAudio::WriteResult DeviceAudio::submitLive(const QByteArray& frames, std::uint64_t epoch, const QByteArray& stamp)
{
    const auto lock = hold();
    // Unlike submit(), this refuses empty frames and allows more than one block: up to 12,288
    // frames of 8 bytes, or 98,304 bytes.
    const bool fits = !frames.isEmpty() && frames.size() % driver::frameBytes == 0 &&
                      frames.size() <= duplexReserve * driver::frameBytes;
    if (!live_ || !mic_ || !speaker_ || epoch == 0 || !fits)
        return WriteResult::rejected;
    return live_->writeLiveOutput(frames, epoch, stamp);
}

std::optional<LivePoll> DeviceAudio::pollLive(const QByteArray& stamp, std::uint64_t epoch)
{
    const auto lock = hold();
    if (!live_ || !mic_ || !speaker_ || epoch == 0)
        return std::nullopt;
    return live_->pollLive(stamp, epoch);
}

} // namespace sollerin
