/*
 * Moves sound both ways between a pinned pair of devices and a 24 kHz pipe. `pin` fixes the pair
 * and builds both converters, `start` opens the streams and sets a timer, and each `tick` then
 * checks the devices, sends captured sound down the pipe and tops up the output ring from
 * `pending_`. `enqueue` only stores a reply's bytes and the end of its window, which `playOut` and
 * `feedChunk` enforce. `stop` is final: afterwards neither `pin` nor `start` can succeed.
 */
#include "Sollerin/realtime_audio/LiveMacAudio.h"

#include "Sollerin/realtime_audio/LivePCM.h"
#include "Sollerin/realtime_audio/MacLiveIO.h"
#include "platform/audio/Pcm.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

constexpr double deviceCheckSeconds = 0.1;
constexpr double stallSeconds = 1.5;
constexpr std::size_t maxCaptureSamples = 4096;
constexpr std::size_t maxWireSamples = 12'000;
// Playout begins with this much of a reply, or after waiting that long for it.
constexpr qsizetype leadBytes = 3'840;
constexpr double leadSeconds = 0.08;
// The output ring is topped up while it holds less than this share of a second.
constexpr int refillDivisor = 8;

} // namespace

LiveMacAudio::Backend::Backend()
    : route(MacLivePair::current)
    , allowed([] { return permissionStatus(Permission::microphone) == PermissionStatus::authorized; })
    , open(MacLiveHAL::open)
    , clock(uptime)
{
}

void LiveMacAudio::Pulse::observe(std::int64_t currentTicks, double now)
{
    // The time moves only when the count differs from the last one seen, so a stalled device keeps
    // its old time and `recent` turns false. A pulse last seen at 10.0 is still recent at 11.4 but
    // not at 11.5.
    if (std::exchange(ticks, currentTicks) != currentTicks)
        at = now;
}

bool LiveMacAudio::Pulse::recent(double now) const
{
    return at <= now && now - at < stallSeconds;
}

LiveMacAudio::LiveMacAudio(Pipe pipe, Backend backend)
    : pipe_(std::move(pipe))
    , backend_(std::move(backend))
{
}

LiveMacAudio::~LiveMacAudio()
{
    stop();
}

bool LiveMacAudio::pin()
{
    return worker_.sync([this] {
        const auto pair = !retired_ && !pinned_ && backend_.allowed() ? backend_.route() : std::nullopt;
        if (!pair)
            return false;
        down_ = MacLiveConverter::create(pair->input.rate, LivePCM::wireRate);
        up_ = MacLiveConverter::create(LivePCM::wireRate, pair->output.rate);
        // The pair is kept only with both converters in place. `forwardInput` and `feedChunk` rely
        // on this and use them without a check.
        if (down_ && up_)
            pinned_ = pair;
        return pinned_.has_value();
    });
}

bool LiveMacAudio::isPinned() const
{
    return worker_.sync([this] { return pinned_.has_value(); });
}

bool LiveMacAudio::start(double until, double hardEnd)
{
    return worker_.prime([&] {
        if (stream_ || !pinned_)
            return false;
        // A failed `open` can leave a stream and its release function behind, so `stop` cleans up.
        // That also retires the route, which is why `retired_` gives the answer and a second try
        // needs a new object.
        if (!open(until, hardEnd))
            stop();
        return !retired_;
    });
}

bool LiveMacAudio::open(double until, double hardEnd)
{
    const double now = backend_.clock();
    if (!plausibleTimes(now, until, hardEnd) || !devicesUnchanged())
        return false;
    stream_ = std::make_shared<MacLiveIO>(*pinned_, until);
    release_ = backend_.open(stream_);
    // Opening takes time, so the devices and the clock are checked again once the streams exist.
    if (!release_ || !devicesUnchanged() || backend_.clock() >= until || stream_->lost)
        return false;

    hardEnd_ = hardEnd;
    // Both pulses count from now, which gives each device 1.5 seconds to show its first cycle
    // before `healthy` fails.
    input_.at = output_.at = now;
    worker_.schedule(tickMilliseconds, [this] { tick(); });
    return true;
}

bool LiveMacAudio::healthy(double now) const
{
    return !stream_->lost && now < stream_->deadline && input_.recent(now) && output_.recent(now);
}

bool LiveMacAudio::extend(double until, bool carrySpeech)
{
    return worker_.sync([&] {
        if (!stream_)
            return false;
        const double oldEnd = stream_->deadline;
        // The end can only move later, up to `hardEnd_`, and only before the old one has passed.
        // With an end of 100 and a hard end of 160, 160 is accepted while 100 and 161 are refused.
        if (!(until > oldEnd && until <= hardEnd_) || backend_.clock() >= oldEnd)
            return false;
        if (!devicesUnchanged()) {
            end(&LiveAudioRoute::failed);
            return false;
        }
        if (!healthy(backend_.clock()))
            return false;

        // Only a reply whose window closes exactly with the route is carried on; one with an
        // earlier end of its own keeps it. The stream's copy is still 0 if no chunk has been fed,
        // and then stays so until `feedChunk` sets it.
        if (carrySpeech && outputEnd_ == oldEnd) {
            if (stream_->outputEnd == oldEnd)
                stream_->outputEnd = until;
            outputEnd_ = until;
        }
        stream_->deadline = until;
        return true;
    });
}

bool LiveMacAudio::enqueue(const QByteArray& bytes, double until)
{
    return worker_.sync([&] {
        const double now = backend_.clock();
        if (!stream_ || stream_->lost || now >= stream_->deadline || !std::isfinite(until) || now >= until)
            return false;
        if (bytes.isEmpty() || bytes.size() % 2 != 0 || pending_.size() + bytes.size() > maxPendingBytes)
            return false;

        // Leftovers of a reply whose window has closed are dropped first, so that these bytes open
        // a new window instead of inheriting the expired one.
        if (outputEnd_ > 0 && now >= outputEnd_)
            clear();
        if (outputEnd_ == 0)
            startedAt_ = now;
        // Further bytes can shorten a window but not lengthen it: with a window to 20, an `until`
        // of 25 and a deadline of 22, it stays at 20. Without a window the same call would give
        // 22.
        outputEnd_ = std::min({outputEnd_ > 0 ? outputEnd_ : until, until, stream_->deadline.load()});
        outgoing_.append(bytes);
        pending_.append(bytes);
        return true;
    });
}

void LiveMacAudio::tick()
{
    worker_.sync([this] {
        if (!stream_)
            return;
        const double now = backend_.clock();
        const bool clockSound = std::isfinite(now) && now >= std::max(input_.at, output_.at);
        // Reaching the deadline skips the work yet still counts as working, so that the route ends
        // as expired and not as failed. A clock that is not finite or runs backwards counts as a
        // failure.
        const bool working =
            clockSound && (now >= stream_->deadline || (watchDevices(now) && forwardInput() && playOut(now)));
        if (!working || stream_->lost)
            end(&LiveAudioRoute::failed);
        else if (backend_.clock() >= stream_->deadline)
            end(&LiveAudioRoute::expired);
    });
}

bool LiveMacAudio::watchDevices(double now)
{
    if (now >= checkAt_) {
        if (!devicesUnchanged())
            return false;
        checkAt_ = now + deviceCheckSeconds;
    }
    input_.observe(stream_->input.ticks(), now);
    output_.observe(stream_->output.ticks(), now);
    // A cycle that ran partly dry is a gap only while audible reply is still waiting here;
    // otherwise the reply had simply come to its end. The flag is cleared in both cases.
    if (stream_->takePartial() && outgoing_.audible())
        ++gapCount_;
    return healthy(now);
}

bool LiveMacAudio::forwardInput()
{
    // At most 4,096 samples are taken in one tick, and the rest wait in the ring for the next.
    std::vector<float> captured(std::min(stream_->input.count(), maxCaptureSamples));
    if (stream_->input.drain(captured, 1) == 0)
        return true;
    const auto converted = down_->convert(captured);
    if (!converted || converted->size() > maxWireSamples)
        return false;
    if (converted->empty() || backend_.clock() >= stream_->deadline)
        return true;
    // A false from the pipe travels up to `tick`, which ends the route as failed.
    return !stream_->lost && pipe_(audioMessage(sampleBytes(pcmFromFloats(*converted))));
}

bool LiveMacAudio::playOut(double now)
{
    if (outputEnd_ == 0)
        return true;
    if (now >= outputEnd_) {
        clear();
        return true;
    }
    if (const float played = stream_->level; played != motion_)
        publish(played);

    // The lead is 1,920 samples, or 80 ms at the wire's rate. A reply shorter than that would
    // never fill it, so the same time since its first bytes also lets it start.
    if (pending_.size() < leadBytes && now - startedAt_ < leadSeconds)
        return true;

    // A cycle of the sound server can be longer than a chunk, so a single one would run dry in the reply's first word.
    while (!pending_.isEmpty() && stream_->output.count() < std::size_t(pinned_->output.rate / refillDivisor)) {
        // At 48 kHz the loop stops once 6,000 samples are queued. If the window closes meanwhile,
        // `feedChunk` empties `pending_`, which ends the loop too.
        if (!feedChunk())
            return false;
    }
    return true;
}

bool LiveMacAudio::feedChunk()
{
    const qsizetype size = std::min(chunkBytes, pending_.size());
    const auto samples = up_->convert(floatsFromPcm(samplesOf<std::int16_t>(QByteArrayView(pending_).first(size))));
    if (!samples)
        return false;
    pending_.remove(0, size);
    outgoing_.remove(size);

    if (backend_.clock() >= outputEnd_) {
        clear();
        return true;
    }
    // This must come before the append: after `silence` the stream's end is 0, and a cycle that
    // found samples under it would discard them as outside the window.
    stream_->outputEnd = outputEnd_;
    return samples->empty() || stream_->output.append(*samples, 1);
}

void LiveMacAudio::cut()
{
    worker_.sync([this] {
        if (!stream_)
            return;
        if (!pending_.isEmpty() || stream_->output.count() > 0)
            ++cutCount_;
        clear();
    });
}

void LiveMacAudio::clear()
{
    // Raised before the final `publish(0)`, so levels still waiting for the main thread no longer
    // match and are dropped, while the zero carries the new number and gets through.
    ++generation_;
    stream_->silence();
    outputEnd_ = 0;
    pending_.clear();
    outgoing_ = {};
    // Without this the resampler would carry the tail of the dropped reply into the next one.
    up_->reset();
    publish(0);
}

void LiveMacAudio::publish(float value)
{
    // A level from before a cut must not reopen the mouth after it.
    motion_ = value;
    postToMain(lifetime_.guard([this, value, generation = generation_.load()] {
        if (generation == generation_)
            notify(level, value);
    }));
}

void LiveMacAudio::end(std::function<void()> LiveAudioRoute::*callback)
{
    // The route is torn down first, so the callback finds it already stopped.
    stop();
    postToMain(lifetime_.guard([this, callback] { notify(this->*callback); }));
}

void LiveMacAudio::stop()
{
    worker_.sync([this] {
        retired_ = true;
        worker_.stop();
        if (stream_) {
            stream_->retire();
            // Kept so that `playbackSnapshot` can still answer once the stream is gone.
            retiredCounts_ = stream_->counts();
            // `clear` uses both `stream_` and `up_`, so it has to run before they are reset below.
            clear();
        }
        // Taking the function out first means that a repeated `stop`, such as the destructor's,
        // cannot release the streams twice.
        notify(std::exchange(release_, {}));
        stream_.reset();
        pinned_.reset();
        down_.reset();
        up_.reset();
    });
}

Json LiveMacAudio::playbackSnapshot()
{
    return worker_.sync([this] {
        if (!stream_)
            return retiredCounts_.status({.pending = outgoing_, .cuts = cutCount_, .gaps = gapCount_});
        const double now = backend_.clock();
        const PlayoutCounts::Situation situation{.pending = outgoing_,
                                                 .rate = pinned_->output.rate,
                                                 .queued = std::int64_t(stream_->output.count()),
                                                 .audible = stream_->output.audibleQueue(),
                                                 .healthy = healthy(now),
                                                 .now = now,
                                                 .cuts = cutCount_,
                                                 .gaps = gapCount_};
        return stream_->counts().status(situation);
    });
}

} // namespace sollerin
