/*
 * Runs a live session over the device route: captured speaker audio goes to the pipe, and queued
 * replies go to the virtual microphone. start arms a timer, and each tick forwards input first and
 * then tops up the microphone. Access to the session state goes through worker_, while level,
 * failed and expired are posted to the main thread. A reply lives in pending_ with outputUntil_ as
 * its deadline, and epoch_ is set while the microphone is open for it. The state goes from idle to
 * active to retired, and stop is the one way out of active.
 */
#include "Sollerin/realtime_audio/LiveFeedIO.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "platform/core/Words.h"

namespace sollerin {
namespace {

using Failure = LiveFeedIO::Failure;

// Playout begins with this much of a reply, or after waiting that long for it, and never keeps less queued.
constexpr std::int64_t leadFrames = 4'800;
// The same span as leadFrames: 24,000 samples of two bytes make 48,000 bytes a second, and each
// byte becomes one output frame, so 4,800 frames last 0.1 seconds.
constexpr double leadSeconds = 0.1;
// A reply has ended when no piece of it came for this long.
constexpr double replyPauseSeconds = 0.22;

constexpr auto failureWords = words<Failure>({
    {Failure::inputOpen, "input_open"},
    {Failure::inputCapture, "input_capture"},
    {Failure::inputEpoch, "input_epoch"},
    {Failure::inputFormat, "input_format"},
    {Failure::inputPipe, "input_pipe"},
    {Failure::outputBuffer, "output_buffer"},
    {Failure::outputFormat, "output_format"},
    {Failure::micOpen, "mic_open"},
    {Failure::micReadback, "mic_readback"},
    {Failure::micEpoch, "mic_epoch"},
    {Failure::micUnderrun, "mic_underrun"},
    {Failure::micWrite, "mic_write"},
    {Failure::micClose, "mic_close"},
});

} // namespace

// The route must not be null, and route_ has to be initialised before bus_, which is read from it.
// With another kind of bus the cast gives null, and start then refuses.
LiveFeedIO::LiveFeedIO(std::shared_ptr<DeviceAudio> route, Pipe pipe, std::function<double()> clock)
    : route_(std::move(route))
    , bus_(dynamic_cast<BlackHoleAudioBus*>(route_->bus().get()))
    , pipe_(std::move(pipe))
    , clock_(std::move(clock))
{
}

LiveFeedIO::~LiveFeedIO()
{
    stop();
}

bool LiveFeedIO::start(double until, double hardEnd)
{
    return worker_.prime([&] {
        const double now = clock_();
        if (state_ != State::idle)
            return false;
        // Set in advance so that each refusal below leaves a code behind. It is cleared once
        // everything is open.
        failure_ = Failure::inputOpen;
        if (!plausibleTimes(now, until, hardEnd) || !bus_ ||
            !bus_->setInterruptionMonitoring(true, until - now, hardEnd - now))
            return false;
        stamp_ = route_->openSpeaker(until - now);
        if (!stamp_) {
            // Monitoring is already on here and has to be undone. The state stays idle after a
            // failed start.
            bus_->setInterruptionMonitoring(false);
            return false;
        }

        started_ = now;
        inputUntil_ = until;
        hardEnd_ = hardEnd;
        failure_.reset();
        state_ = State::active;
        worker_.schedule(tickMilliseconds, [this] { tick(); });
        return true;
    });
}

bool LiveFeedIO::extend(double until, bool carrySpeech)
{
    return worker_.sync([&] {
        // Also handed to the bus, so that the time can be checked again while the extension is
        // under way.
        const auto running = [this] {
            const double now = clock_();
            return started_ <= now && now < inputUntil_;
        };
        // The bus gets the length counted from the start, not from now: a route started at 100 and
        // extended to 220 passes 120.
        if (!active() || !(until > inputUntil_ && until <= hardEnd_) || !running() ||
            !bus_->extendLiveSession(*stamp_, until - started_, running))
            return false;
        // Equal ends mean that enqueue cut the reply off at the route's end, so only such a reply
        // moves along. The comparison must come before inputUntil_ changes.
        if (carrySpeech && outputUntil_ == inputUntil_)
            outputUntil_ = until;
        inputUntil_ = until;
        return true;
    });
}

bool LiveFeedIO::enqueue(const QByteArray& bytes, double until)
{
    return worker_.sync([&] {
        const double now = clock_();
        if (!active() || !std::isfinite(until) || now >= std::min(inputUntil_, until))
            return false;
        const bool wholeSamples = !bytes.isEmpty() && bytes.size() % 2 == 0;
        // The limit equals 24 seconds of audio. A refused piece leaves a failure code but does not
        // stop the route, and the next accepted piece clears the code.
        if (!wholeSamples || pending_.size() + bytes.size() > maxPendingBytes) {
            failure_ = wholeSamples ? Failure::outputBuffer : Failure::outputFormat;
            return false;
        }
        // An overdue reply is dropped first, or the new one would inherit its deadline. Dropping
        // can fail the route when the microphone does not close, so active() is asked again
        // afterwards.
        if (outputUntil_ > 0 && now >= outputUntil_)
            dropReply();
        if (!active())
            return false;

        // 0 stands for no reply yet. If the first piece says 50, a later 60 leaves 50 and a later
        // 45 brings it down to 45, and the route's own end caps them all.
        outputUntil_ = std::min({outputUntil_ > 0 ? outputUntil_ : until, inputUntil_, until});
        if (pending_.isEmpty())
            firstPacket_ = now;
        lastPacket_ = now;
        failure_.reset();
        outgoing_.append(bytes);
        pending_.append(bytes);
        return true;
    });
}

void LiveFeedIO::tick()
{
    worker_.sync([this] {
        if (!active())
            return;
        if (clock_() >= inputUntil_)
            return finish();
        const auto position = forwardInput();
        if (!position)
            return fail(position.error());
        // Reading and piping take time, so the end may have passed since the first check.
        if (clock_() >= inputUntil_)
            return finish();
        if (const auto played = playOut(*position); !played)
            fail(played.error());
    });
}

std::expected<std::optional<MicPosition>, Failure> LiveFeedIO::forwardInput()
{
    QByteArray frames;
    std::optional<MicPosition> position;
    // While the microphone is open, one poll returns both the captured frames and the playout
    // position. Otherwise there is only capture, and the position stays empty.
    if (epoch_) {
        const auto poll = route_->pollLive(*stamp_, *epoch_);
        if (!poll)
            return std::unexpected(Failure::micReadback);
        frames = poll->frames;
        position = poll->position;
    } else {
        const auto capture = route_->capture();
        if (!capture || capture->stamp != stamp_)
            return std::unexpected(capture ? Failure::inputEpoch : Failure::inputCapture);
        frames = capture->frames;
    }

    const auto wire = converter_.mono(frames);
    if (!wire)
        return std::unexpected(Failure::inputFormat);
    if (!wire->isEmpty() && clock_() < inputUntil_ && !pipe_(audioMessage(*wire)))
        return std::unexpected(Failure::inputPipe);
    return position;
}

std::expected<void, Failure> LiveFeedIO::playOut(std::optional<MicPosition> position)
{
    const double now = clock_();
    if (!epoch_ && pending_.isEmpty())
        return {};
    if (now >= outputUntil_) {
        dropReply();
        return {};
    }

    if (!epoch_) {
        // pending_ holds bytes, but each byte yields one output frame, so its size compares
        // directly with leadFrames. A short reply starts after leadSeconds even if it never
        // reaches that size.
        if (pending_.size() < leadFrames && now - firstPacket_ < leadSeconds)
            return {};
        epoch_ = route_->openMic();
        position = epoch_ ? route_->position() : std::nullopt;
        if (!position)
            return std::unexpected(epoch_ ? Failure::micReadback : Failure::micOpen);
    }
    if (position->epoch != epoch_)
        return std::unexpected(Failure::micEpoch);
    postLevel(position->playedLevel);

    const std::int64_t queued = position->written - position->consumed;
    // While draining nothing more is written, so the queue can run down to 0 before the microphone
    // closes.
    if (draining_) {
        // A reply that began meanwhile keeps its window, and gets an epoch of its own.
        if (queued == 0)
            pending_.isEmpty() ? dropReply() : closeEpoch();
    } else if (position->firstGap > 0) {
        // A gap while reply audio is waiting is a real underrun. With nothing waiting the reply is
        // simply over.
        if (!pending_.isEmpty())
            return std::unexpected(Failure::micUnderrun);
        dropReply();
    } else if (pending_.isEmpty() && now - lastPacket_ > replyPauseSeconds) {
        draining_ = true;
    } else {
        return fillMicrophone(queued);
    }
    return {};
}

std::expected<void, Failure> LiveFeedIO::fillMicrophone(std::int64_t queued)
{
    // With 3,000 frames queued and 1,000 bytes pending, the target rises to 4,800 and the need is
    // 1,800: 1,000 frames of speech and 800 of silence. duplexReserve is the upper bound and must
    // not be below leadFrames.
    const std::int64_t target =
        std::clamp<std::int64_t>(queued + pending_.size(), leadFrames, DeviceAudio::duplexReserve);
    // A wire sample is two frames and cannot be split.
    const std::int64_t need = (target - queued) / 2 * 2;
    if (need <= 0)
        return {};

    // Even, because enqueue admits only whole samples and the need was rounded to pairs. No sample
    // is split between two blocks.
    const qsizetype take = std::min<qsizetype>(pending_.size(), need);
    QByteArray block;
    block.reserve(need * driver::frameBytes);
    for (qsizetype offset = 0; offset < take; offset += chunkBytes) {
        const auto chunk =
            LivePCM::stereo(QByteArrayView(pending_).sliced(offset, std::min(chunkBytes, take - offset)));
        if (!chunk)
            return std::unexpected(Failure::outputFormat);
        block.append(chunk->frames);
    }
    block.append((need - take) * driver::frameBytes, '\0');

    // The reply's window never outlasts the route, so this also stops a write after the route's end.
    if (clock_() >= outputUntil_) {
        dropReply();
        return {};
    }
    const auto result = route_->submitLive(block, *epoch_, *stamp_);
    if (result != MicWriteResult::accepted)
        return std::unexpected(result == MicWriteResult::underrun ? Failure::micUnderrun : Failure::micWrite);
    // Removed only after the write was accepted, and by the same amount from both, so that
    // outgoing_ keeps matching what is still pending.
    pending_.remove(0, take);
    outgoing_.remove(take);
    return {};
}

void LiveFeedIO::cut()
{
    worker_.sync([this] {
        // Counted before the drop, which clears the very things that show there was a reply to
        // cut.
        if (active() && (epoch_ || !pending_.isEmpty()))
            ++cutCount_;
        dropReply();
    });
}

void LiveFeedIO::dropReply()
{
    pending_.clear();
    outgoing_ = {};
    outputUntil_ = 0;
    closeEpoch();
}

void LiveFeedIO::closeEpoch()
{
    draining_ = false;
    // The epoch is taken out before the closing write. If that write fails, fail leads through
    // stop back to here, finds no epoch and does not close it twice.
    if (const auto closing = std::exchange(epoch_, std::nullopt); closing && !route_->write({}, *closing))
        fail(Failure::micClose);
    postLevel(0);
}

void LiveFeedIO::postLevel(float value)
{
    postToMain(lifetime_.guard([this, value] { notify(level, value); }));
}

void LiveFeedIO::stop()
{
    worker_.sync([this] {
        if (!active())
            return;
        // Retired comes first, so that a close that fails during the teardown neither starts
        // another stop nor replaces the failure already recorded.
        state_ = State::retired;
        worker_.stop();
        dropReply();
        route_->finishSpeaker(*std::exchange(stamp_, std::nullopt));
        bus_->setInterruptionMonitoring(false);
    });
}

void LiveFeedIO::fail(Failure failure)
{
    if (!active())
        return;
    // An error at or after the planned end is treated as the normal end.
    if (clock_() >= inputUntil_)
        return finish();
    if (failure == Failure::micUnderrun)
        ++gapCount_;
    failure_ = failure;
    stop();
    postToMain(lifetime_.guard([this] { notify(failed); }));
}

void LiveFeedIO::finish()
{
    stop();
    // Device loss is looked up after the teardown and decides which of the two callbacks runs.
    postToMain(lifetime_.guard([this, lost = deviceLoss().has_value()] { notify(lost ? failed : expired); }));
}

Json LiveFeedIO::playbackSnapshot()
{
    return worker_.sync([this] {
        // Without a bus there are no played counts to add, so the status is built from this
        // object's own figures.
        if (!bus_)
            return PlayoutCounts().status({.pending = outgoing_, .cuts = cutCount_, .gaps = gapCount_});
        return bus_->playbackSnapshot(
            {stamp_, epoch_, outgoing_, cutCount_, gapCount_, active() && clock_() < inputUntil_});
    });
}

std::optional<QString> LiveFeedIO::failureCode() const
{
    return worker_.sync([this] { return failure_ ? std::optional(failureWords.word(*failure_)) : std::nullopt; });
}

Json LiveFeedIO::verificationSummary() const
{
    if (!bus_)
        return Json::object();
    const auto timing = bus_->verificationTiming();
    Json summary = {
        {"count", timing.count},
        {"reused", timing.reused},
        {"maximumScheduleDelayMS", timing.maximumScheduleDelayMS},
        {"maximumVerificationMS", timing.maximumVerificationMS},
    };
    // The key is present only when a cause was recorded.
    if (timing.deadlineCause)
        summary["deadlineCause"] = rawValue(*timing.deadlineCause);
    return summary;
}

Json LiveFeedIO::timingWindow() const
{
    return bus_ ? bus_->timingWindow() : Json::object();
}

} // namespace sollerin
