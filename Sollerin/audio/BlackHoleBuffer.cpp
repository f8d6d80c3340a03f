/*
 * Carries stereo float samples between the bus and one virtual device through a ring, one
 * direction for each object. For the microphone `enqueue` fills the ring and `play` empties it
 * into device cycles; for the speaker `record` fills it and `dequeue` empties it. Both paths
 * depend on `valid`, which wants a deadline granted by `allow`, no loss and a live end still
 * ahead. Concurrent rings share deadlines and loss, so a failure in one stops both.
 */
#include "Sollerin/audio/BlackHoleBuffer.h"

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/audio/RandomIdentity.h"
#include "platform/audio/Pcm.h"

#include <cmath>

namespace sollerin {
namespace {

// Caps on the total that `enqueue` accepts over a ring's life, not on what is waiting: 42 seconds
// of sound without a live end, 7200 with one.
constexpr std::int64_t replyAllowanceFrames = 42 * driver::sampleRate;
constexpr std::int64_t liveAllowanceFrames = 7200 * driver::sampleRate;
constexpr BlackHoleBuffer::Time levelLifeNanoseconds = 100'000'000;
constexpr float maxRecordedMagnitude = 8;

// False also for what is not a number.
bool within(float sample, float magnitude)
{
    return std::abs(sample) <= magnitude;
}

} // namespace

BlackHoleBuffer::BlackHoleBuffer(const Options& options)
    : mic_(options.mic)
    , confirmedZoom_(options.confirmedZoom)
    , clock_(options.clock)
    , epoch_(randomIdentity())
    , lifetime_(options.concurrentWith ? options.concurrentWith->lifetime_ : std::make_shared<Lifetime>())
    , liveEnd_(options.confirmedZoom ? options.liveEnd.value_or(0) : 0)
    , samples_(2 * driver::queueFrames)
{
    const BlackHoleBuffer* other = options.concurrentWith;
    if (other && !(confirmedZoom_ && other->confirmedZoom_ && mic_ != other->mic_))
        qFatal("Only the two directions of a confirmed pair can run together.");
}

std::optional<BlackHoleBuffer::Time> BlackHoleBuffer::liveEnd() const
{
    return liveEnd_ == 0 ? std::nullopt : std::optional(liveEnd_.load());
}

bool BlackHoleBuffer::deadlineReached(Time time) const
{
    // Either direction's deadline stops both rings. Zero means not yet granted or already retired,
    // and is passed over so that one direction can run alone.
    const auto reached = [&](Time deadline) { return deadline != 0 && time >= deadline; };
    return reached(lifetime_->micDeadline) || reached(lifetime_->inputDeadline);
}

bool BlackHoleBuffer::allow(Time until)
{
    const Time time = clock_();
    if (pastLiveEnd(time) || failed())
        return false;
    // The old deadline is tested before it is replaced, so a late renewal cannot revive the ring:
    // with a deadline of 500, `allow(900)` at time 500 records a loss.
    if (time >= until || deadlineReached(time)) {
        fail(DeviceLoss::streamDeadline);
        return false;
    }
    ownDeadline() = until;
    lastGrantAt_ = time;
    return true;
}

bool BlackHoleBuffer::valid()
{
    const Time time = clock_();
    if (failed() || ownDeadline() == 0 || pastLiveEnd(time))
        return false;
    if (!deadlineReached(time))
        return true;
    fail(DeviceLoss::streamDeadline);
    return false;
}

bool BlackHoleBuffer::healthyAt(Time time) const
{
    return !failed() && ownDeadline() != 0 && !pastLiveEnd(time) && !deadlineReached(time);
}

void BlackHoleBuffer::fail(DeviceLoss loss)
{
    int none = -1;
    // Keeps late events of a retired ring from failing a partner that still runs on the shared
    // lifetime.
    if (!retired())
        lifetime_->loss.compare_exchange_strong(none, int(loss));
}

std::optional<DeviceLoss> BlackHoleBuffer::failure() const
{
    const int loss = lifetime_->loss;
    return loss < 0 ? std::nullopt : std::optional(DeviceLoss(loss));
}

std::optional<DeviceLoss> BlackHoleBuffer::checkedFailure()
{
    // A deadline that falls after the end of a live session is no loss.
    const Time time = clock_();
    // With a live end of 1000 and a time of 1200 the test runs at 999: a deadline of 900 is a
    // loss, one of 1000 is not.
    if (deadlineReached(pastLiveEnd(time) ? liveEnd_ - 1 : time))
        fail(DeviceLoss::streamDeadline);
    return failure();
}

std::optional<DeviceLoss> BlackHoleBuffer::lossAtClose()
{
    // Ask before `clear`: a retired ring is not valid, so ahead of any live end it would report a
    // deadline loss even if none was recorded.
    if (valid())
        return std::nullopt;
    if (pastLiveEnd(clock_()))
        return checkedFailure();
    return failure().value_or(DeviceLoss::streamDeadline);
}

void BlackHoleBuffer::clear()
{
    if (retired())
        return;
    // The gate closes first, so no cycle refills what is discarded. The own deadline is then
    // zeroed because, left in place, it would expire later and fail a partner.
    cycles_.close();
    ownDeadline() = 0;
    samples_.discard(samples_.size());
}

std::optional<MicPosition> BlackHoleBuffer::position()
{
    if (!mic_ || !valid())
        return std::nullopt;
    // A cycle notes its gap last, so the gap is read first and never runs ahead of the count.
    const std::int64_t gap = gap_;
    const Time measuredAt = measuredAt_;
    const Time time = clock_();
    const bool fresh = time >= measuredAt && time - measuredAt < levelLifeNanoseconds;
    return MicPosition{epoch_, written(), consumed(), gap, fresh ? playedLevel_.load() : 0};
}

bool BlackHoleBuffer::enqueue(const QByteArray& frames, int limit)
{
    if (!mic_ || !valid() || gap_ != 0 || frames.size() % driver::frameBytes != 0)
        return false;
    const std::int64_t count = frames.size() / driver::frameBytes;
    const std::int64_t allowance = liveEnd() ? liveAllowanceFrames : replyAllowanceFrames;
    if (count == 0 || count > limit || pendingFrames() + count > driver::queueFrames || written() + count > allowance)
        return false;

    const auto samples = samplesOf<float>(frames);
    if (!std::ranges::all_of(samples, [](float sample) { return within(sample, 1); })) {
        fail(DeviceLoss::streamFormat);
        return false;
    }
    if (liveEnd()) {
        const auto voice = std::find_if(samples.rbegin(), samples.rend(),
                                        [](float sample) { return std::abs(sample) >= PlayoutCounts::floor; });
        // Rounds up to whole frames, and counts from the frames written before this block. With
        // 100 written and the last loud sample at index 4, the result is 100 + (5 + 1) / 2 = 103.
        if (voice != samples.rend())
            lastVoice_ = written() + (samples.rend() - voice + 1) / 2;
    }
    return samples_.write(samples);
}

std::optional<QByteArray> BlackHoleBuffer::dequeue()
{
    if (mic_ || !valid())
        return std::nullopt;
    std::vector<float> samples(std::min<std::size_t>(samples_.size(), 2 * driver::blockFrames));
    samples_.read(samples);
    return sampleBytes(samples);
}

void BlackHoleBuffer::process(const AudioCycle& cycle)
{
    // Silence goes in before any check, so a closed gate, a failed check or a short queue leaves
    // zeros for the device.
    if (mic_)
        std::ranges::fill(cycle.samples, 0.0F);
    cycles_.pass([&] { exchange(cycle); });
}

void BlackHoleBuffer::exchange(const AudioCycle& cycle)
{
    const std::size_t channels = mic_ ? BlackHoleRoutes::micChannels : BlackHoleRoutes::speakerChannels;
    if (cycle.samples.size() > channels * driver::blockFrames)
        return fail(DeviceLoss::streamFormat);
    if (!valid())
        return;
    if (std::size_t(cycle.channels) != channels || cycle.samples.empty() || cycle.samples.size() % channels != 0)
        return fail(DeviceLoss::streamFormat);
    // The first valid cycle sets the base. After one at 1000 with 512 frames, only 1512 may
    // follow.
    if (nextSample_ && nextSample_ != cycle.sampleTime)
        return fail(DeviceLoss::streamDiscontinuity);

    nextSample_ = cycle.sampleTime + std::int64_t(cycle.frames());
    if (mic_)
        play(cycle);
    else
        record(cycle);
}

void BlackHoleBuffer::play(const AudioCycle& cycle)
{
    const std::size_t frames = samples_.read(cycle.samples) / 2;
    if (liveEnd()) {
        const Time time = clock_();
        // The level is stored before its time and `position` reads them in the opposite order, so
        // a fresh time never comes with an older level.
        playedLevel_ = counts_.played(cycle.samples, cycle.channels, frames, double(time) / 1e9, driver::sampleRate);
        measuredAt_ = time;
    }
    // Before the first sound `consumed()` is 0, so waiting for it marks no gap. If 480 frames were
    // queued and a cycle asks for 512, the gap stays at 480 and `enqueue` refuses from then on.
    if (frames < cycle.frames() && gap_ == 0)
        gap_ = consumed();
}

void BlackHoleBuffer::record(const AudioCycle& cycle)
{
    const std::size_t count = 2 * cycle.frames();
    if (count > samples_.room())
        return fail(DeviceLoss::streamOverflow);

    // Only the first two of the device's channels carry the meeting.
    const float* const block = cycle.samples.data();
    const auto stereoSample = [&](std::size_t index) {
        // Index 5 is the second channel of frame 2: 5 / 2 * 16 + 1 = 33.
        return block[index / 2 * BlackHoleRoutes::speakerChannels + index % 2];
    };
    // The whole block is tested before any of it is written, so a bad sample leaves no partial
    // block in the ring.
    for (std::size_t index = 0; index < count; ++index) {
        if (!within(stereoSample(index), maxRecordedMagnitude))
            return fail(DeviceLoss::streamFormat);
    }
    samples_.write(count, stereoSample);
}

} // namespace sollerin
