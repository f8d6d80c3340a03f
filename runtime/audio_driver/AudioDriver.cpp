/*
 * Moves sound between a leaseholder's requests and the cycles of two audio devices, through one
 * ring for each direction. A request first needs a living lease, and a microphone write must also
 * carry its token. The cycles do not look at the lease itself but at two expiry times, so sound
 * stops on time even before a request clears a lapsed lease. Epochs separate microphone sound
 * queued before and after a reset; a count of interruptions does the same for captured frames.
 */
#include "runtime/audio_driver/AudioDriver.h"

#include "Sollerin/audio/DeviceSelection.h"
#include "Sollerin/audio/RandomIdentity.h"
#include "platform/audio/Pcm.h"
#include "platform/core/Words.h"

namespace sollerin {
namespace {

using namespace driver;

// Longer than the gap between beats that the application allows itself.
constexpr double leaseSeconds = 1.35;

} // namespace

bool AudioDriver::has(QByteArrayView selector)
{
    return isOneOf(selector, leaseSelector, holderSelector, directWriteSelector, epochWriteSelector, positionSelector,
                   directReadSelector, captureSelector);
}

bool AudioDriver::set(QByteArrayView selector, const QByteArray& value, double now)
{
    if (selector == leaseSelector)
        return setLease(value, now);
    if (!leased(now) || now >= micUntil_ || headerOf<std::uint64_t>(value) != lease_->token)
        return false;
    if (selector == directWriteSelector)
        return queueMic(value.sliced(tokenBytes));
    return selector == epochWriteSelector && writeEpoch(value);
}

std::optional<QByteArray> AudioDriver::get(QByteArrayView selector, double now)
{
    if (!leased(now))
        return std::nullopt;
    if (selector == holderSelector)
        return bytesOf(*lease_);
    if (selector == positionSelector && now < micUntil_)
        return bytesOf(position());
    if (now >= speakerUntil_ || !isOneOf(selector, directReadSelector, captureSelector))
        return std::nullopt;

    const QByteArray frames = takeSpeakerFrames();
    if (selector == directReadSelector)
        return bytesOf(lease_->token) + frames;
    // Built after the frames are taken, because taking them updates the interruption count in this
    // header.
    return bytesOf(CaptureHeader{lease_->token, capture_, interruptionsRead_}) + frames;
}

bool AudioDriver::leased(double now)
{
    if (lease_ && now >= std::max<double>(micUntil_, speakerUntil_))
        release();
    return lease_.has_value();
}

void AudioDriver::release()
{
    lease_.reset();
    micUntil_ = 0;
    speakerUntil_ = 0;
    speakerHeard_ = false;
    openNextEpoch();
    speaker_.discard(speaker_.size());
}

bool AudioDriver::setLease(const QByteArray& value, double now)
{
    const auto record = leaseOf(value);
    // A held lease accepts only its own token, and an empty mask then ends it; a free driver needs
    // a mask that is not empty.
    if (!record || record->token == 0 || (leased(now) ? record->token != lease_->token : record->mask == 0))
        return false;
    // An unchanged record only extends the times: renewed at 10.0 s, it lasts until 11.35 s. A new
    // mask under the same token starts over, with a new epoch and capture identity.
    if (record != lease_) {
        release();
        capture_ = randomIdentity();
    }
    if (record->mask == 0)
        return true;

    lease_ = record;
    const DeviceSelection selection{record->mask};
    micUntil_ = selection.contains(DeviceSelection::mic) ? now + leaseSeconds : 0;
    speakerUntil_ = selection.contains(DeviceSelection::speaker) ? now + leaseSeconds : 0;
    return true;
}

bool AudioDriver::writeEpoch(const QByteArray& value)
{
    const auto header = headerOf<EpochHeader>(value);
    if (!header || header->epoch != epoch_)
        return false;
    // A header without frames asks for a reset: in epoch 4 it drops what is queued and opens epoch
    // 5, after which writes stamped 4 are refused.
    if (value.size() > qsizetype(sizeof *header))
        return queueMic(value.sliced(sizeof *header));
    openNextEpoch();
    return true;
}

bool AudioDriver::queueMic(const QByteArray& frames)
{
    const auto samples = samplesOf<float>(frames);
    // The write comes last, so a block with a sample beyond full scale, or a NaN, which fails the
    // comparison, queues nothing.
    return isBlock(frames) && std::ranges::all_of(samples, [](float sample) { return std::abs(sample) <= 1; }) &&
           mic_.write(samples);
}

void AudioDriver::openNextEpoch()
{
    // playMic reads epochStart_ and the ring inside this gate, so the whole reset happens while it
    // is closed.
    micCycles_.close();
    mic_.discard(mic_.size());
    epochStart_ = mic_.written();
    firstGap_ = 0;
    ++epoch_;
    micCycles_.open();
}

PositionRecord AudioDriver::position() const
{
    // A cycle notes its gap last, so the gap is read first and never runs ahead of the count.
    const std::uint32_t firstGap = firstGap_;
    return {lease_->token, epoch_, framesInEpoch(mic_.written()), framesInEpoch(mic_.taken()), firstGap};
}

QByteArray AudioDriver::takeSpeakerFrames()
{
    // Frames from both sides of an interruption must never share a stamp.
    std::vector<float> samples(std::min<std::size_t>(speaker_.size(), 2 * blockFrames));
    speaker_.read(samples);
    if (const std::uint32_t interruptions = interruptions_; interruptions != interruptionsRead_) {
        interruptionsRead_ = interruptions;
        speaker_.discard(speaker_.size());
        return {};
    }
    return sampleBytes(samples);
}

void AudioDriver::playMic(const AudioCycle& cycle, double now)
{
    // Kept up even without a lease, so that continuity is known from the first leased cycle. After
    // 256 frames at 1000, the next cycle must start at 1256.
    const bool continuous =
        std::exchange(nextMicSample_, cycle.sampleTime + std::int64_t(cycle.frames())) == cycle.sampleTime;
    if (now >= micUntil_)
        return;
    micCycles_.pass([&] {
        const auto noteGap = [this] {
            // 0 stands for no gap, so a gap before the epoch's first frame is taken leaves no
            // mark, and later ones do not replace the first.
            if (firstGap_ == 0)
                firstGap_ = framesInEpoch(mic_.taken());
        };
        if (!continuous)
            noteGap();
        if (mic_.read(cycle.samples) < cycle.samples.size())
            noteGap();
    });
}

void AudioDriver::hearSpeaker(const AudioCycle& cycle, double now)
{
    const bool continuous =
        std::exchange(nextSpeakerSample_, cycle.sampleTime + std::int64_t(cycle.frames())) == cycle.sampleTime;
    if (now >= speakerUntil_)
        return;
    // Whatever came before a lease's first cycle is no part of its capture.
    const bool resumed = speakerHeard_.exchange(true) && !continuous;
    // After a jump this cycle's samples are not written at all, and the count makes the reader
    // drop the older ones.
    if (resumed || !speaker_.write(cycle.samples))
        ++interruptions_;
}

} // namespace sollerin
