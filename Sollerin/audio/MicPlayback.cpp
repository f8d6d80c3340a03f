/*
 * Plays one finished reply through the virtual microphone and reports whether all of it was heard
 * by the device. The samples are converted up front, start() fills a reserve, and a repeated tick
 * then compares the microphone's position with what was sent and tops the reserve up. The first
 * failure is kept, and the outcome goes to the caller on the main thread unless the playback was
 * cancelled. Playback state is changed through worker_, while the route's lock and serial guard
 * against a newer playback on the same microphone.
 */
#include "Sollerin/audio/MicPlayback.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Words.h"

namespace sollerin {
namespace {

using Fault = MicPlayback::Fault;

constexpr int minRate = 8'000;
constexpr int maxRate = 96'000;
constexpr int maxReplySeconds = 42;
// One second more than the longest reply, which leaves the last samples time to play.
constexpr double windowSeconds = 43;
constexpr double stallSeconds = 0.75;
constexpr int tickMilliseconds = 10;
constexpr int driverReserveFrames = 6'144;
constexpr int compatibilityReserveFrames = 8'192;
// 40 milliseconds of sound at 48 kHz.
constexpr int lowReserveFrames = 1'920;

constexpr auto faultSentences = words<Fault>({
    {Fault::open, "The virtual mic did not open. Check the receiving app’s mic selection."},
    {Fault::deadline, "The reply exceeded its playback window. Check Mac load and use a shorter new turn."},
    {Fault::stalled, "The mic stopped consuming audio. Check the receiving app and Mac load."},
    {Fault::readback, "Mic progress could not be verified. Recheck the virtual devices."},
    {Fault::replaced, "The mic session changed. Check the active session before a new turn."},
    {Fault::counters, "Mic sample counts disagreed. Restart the virtual devices."},
    {Fault::underrun, "The mic ran out of audio mid-reply. Reduce Mac load before a new turn."},
    {Fault::write, "The mic rejected audio. Check the virtual devices before a new turn."},
    {Fault::close, "Mic shutdown was not confirmed. Mute the AI in the meeting and stop devices."},
    {Fault::ownership, "Audio ownership ended. Reconnect the virtual devices."},
    {Fault::receiver, "The receiving route changed. Recheck both audio selections."},
});

// The reply as the microphone plays it: stereo float at 48 kHz, both channels equal.
std::optional<QByteArray> micSamples(std::span<const std::int16_t> pcm, int rate, const MicPlayback::Converter& convert)
{
    // The rate is checked first, which also bounds the product: at 24,000 Hz the limit is
    // 1,008,000 samples.
    if (rate < minRate || rate > maxRate || std::ssize(pcm) > rate * maxReplySeconds)
        return std::nullopt;
    const auto mono = convert(floatsFromPcm(pcm), rate, driver::sampleRate);
    if (!mono || mono->empty())
        return std::nullopt;

    std::vector<float> stereo(2 * mono->size());
    float* next = stereo.data();
    for (const float sample : *mono) {
        // Checked before clamping, because std::clamp would let a NaN through and turn an infinity
        // into full volume.
        if (!std::isfinite(sample))
            return std::nullopt;
        next[0] = next[1] = std::clamp(sample, -1.0F, 1.0F);
        next += 2;
    }
    return sampleBytes(stereo);
}

} // namespace

QString MicPlayback::Failure::message() const
{
    const auto* loss = std::get_if<DeviceLoss>(&reason);
    return (loss ? sollerin::message(*loss) : faultSentences.word(std::get<Fault>(reason))) + " No replay.";
}

std::shared_ptr<MicPlayback> MicPlayback::create(std::shared_ptr<DeviceAudio> route, std::span<const std::int16_t> pcm,
                                                 int rate)
{
    auto samples = route ? micSamples(pcm, rate, resample) : std::nullopt;
    if (!samples)
        return nullptr;
    return std::shared_ptr<MicPlayback>(new MicPlayback(std::move(route), std::move(*samples)));
}

// Does the conversion in the background and hands `ready` a null pointer when the route is missing
// or the reply cannot be used.
void MicPlayback::prepare(std::shared_ptr<DeviceAudio> route, std::vector<std::int16_t> pcm, int rate,
                          std::function<void(std::shared_ptr<MicPlayback>)> ready, Converter convert)
{
    runInBackground(
        [pcm = std::move(pcm), rate, convert = std::move(convert)] { return micSamples(pcm, rate, convert); },
        [route = std::move(route), ready = std::move(ready)](std::optional<QByteArray> samples) mutable {
            if (!route || !samples)
                return ready(nullptr);
            ready(std::shared_ptr<MicPlayback>(new MicPlayback(std::move(route), std::move(*samples))));
        });
}

// frames_ is computed from the member samples_, as the parameter has been moved from, so samples_
// must stay declared first.
MicPlayback::MicPlayback(std::shared_ptr<DeviceAudio> route, QByteArray samples)
    : route_(std::move(route))
    , samples_(std::move(samples))
    , frames_(samples_.size() / driver::frameBytes)
{
}

MicPlayback::~MicPlayback()
{
    cancel();
}

// An object plays at most once. When this answers false, `done` is not called, since only an
// ending found by a tick leads to deliver().
bool MicPlayback::start(std::function<void(bool)> done)
{
    return worker_.prime([&] {
        if (cancelled_ || std::exchange(attempted_, true))
            return false;
        done_ = std::move(done);
        return begin();
    });
}

std::optional<MicPlayback::Failure> MicPlayback::failure() const
{
    return worker_.sync([this] { return firstFailure_; });
}

// Answers nothing when no healthy playback is running, otherwise whether the epoch was closed.
// Setting cancelled_ also keeps `done` from being called.
std::optional<bool> MicPlayback::interrupt()
{
    return worker_.sync([this]() -> std::optional<bool> {
        if (!playing_ || firstFailure_ || cancelled_)
            return std::nullopt;
        cancelled_ = true;
        return stop();
    });
}

void MicPlayback::cancel()
{
    worker_.sync([this] {
        cancelled_ = true;
        stop();
    });
}

// An impossible range gives an empty packet, and an empty packet closes the epoch when submitted.
// Both loops that call send() therefore check that sent_ is below the target.
QByteArray MicPlayback::packet(std::int64_t begin, std::int64_t end) const
{
    if (begin < 0 || end < begin || end > frames_ || end - begin > driver::blockFrames)
        return {};
    return samples_.sliced(begin * driver::frameBytes, (end - begin) * driver::frameBytes);
}

double MicPlayback::currentTime() const
{
    return double(consumed_) / driver::sampleRate;
}

bool MicPlayback::begin()
{
    active_ = route_->openPlayback();
    if (!active_) {
        record(Fault::open);
        return false;
    }
    reserve_ = route_->usesBlackHole() ? compatibilityReserveFrames : driverReserveFrames;
    if (monitoringInput())
        reserve_ = DeviceAudio::duplexReserve;
    started_ = lastProgress_ = uptime();
    playing_ = true;

    // Fills the reserve before the first tick. For a long reply, a reserve of 6,144 frames goes
    // out as packets of 4,096 and 2,048.
    for (const std::int64_t target = std::min(reserve_, frames_); sent_ < target;) {
        if (const auto fault = send(target)) {
            stop();
            record(*fault);
            return false;
        }
    }
    worker_.schedule(tickMilliseconds, [this] { tick(); });
    return true;
}

void MicPlayback::tick()
{
    const double now = uptime();
    if (now - started_ > windowSeconds)
        return end(Fault::deadline);
    if (now - lastProgress_ >= stallSeconds)
        return end(Fault::stalled);

    // The lock spans both steps, so the position cannot belong to a playback opened in between. A
    // stale serial becomes a readback fault, which end() then refines.
    const auto position = [this] {
        const auto lock = route_->hold();
        return active_->serial == route_->micSerial_ ? route_->position() : std::nullopt;
    }();
    if (const auto fault = position ? follow(*position, now) : Fault::readback)
        return end(*fault);

    if (consumed_ == frames_) {
        // Copied because stop() empties active_, and deliver() still needs the serial.
        const DeviceAudio::Playback played = *active_;
        if (!stop())
            record(Fault::close);
        return deliver(played);
    }
    if (const auto fault = refill())
        end(*fault);
}

std::optional<Fault> MicPlayback::follow(const DeviceAudio::Position& position, double now)
{
    if (position.epoch != active_->epoch)
        return Fault::replaced;
    // The written count must equal sent_ exactly, and the consumed count may neither pass it nor
    // go backwards.
    if (position.written != sent_ || position.written < position.consumed || position.consumed < consumed_)
        return Fault::counters;
    // Running dry after the last frame is the normal end. For a reply of 10,000 frames a first gap
    // at 10,000 is fine, but one at 6,000 is an underrun.
    const bool ranDryAtTheEnd = position.firstGap == frames_ && position.consumed == frames_;
    if (position.firstGap != 0 && !ranDryAtTheEnd)
        return Fault::underrun;

    // Only a changed count resets the stall clock.
    if (consumed_.exchange(position.consumed) != position.consumed)
        lastProgress_ = now;
    return std::nullopt;
}

std::optional<Fault> MicPlayback::refill()
{
    // Near the end the queue is bound to run low, so the warning is raised only while frames
    // remain to be sent.
    if (sent_ < frames_ && sent_ - consumed_ < lowReserveFrames)
        route_->raiseReserveWarning();

    // With 3,000 frames consumed, 6,144 sent and a reserve of 6,144, the target is 9,144 and the
    // next packet has 3,000 frames.
    const std::int64_t target = std::min(consumed_ + reserve_, frames_);
    const int packets = reserve_ == DeviceAudio::duplexReserve ? DeviceAudio::duplexPackets : 1;
    // The first packet goes out in any case; further ones need the larger reserve and a speaker
    // that is still monitored.
    for (int count = 0; count < packets && sent_ < target && (count == 0 || monitoringInput()); ++count) {
        if (const auto fault = send(target))
            return fault;
    }
    return std::nullopt;
}

std::optional<Fault> MicPlayback::send(std::int64_t target)
{
    const std::int64_t end = std::min(sent_ + driver::blockFrames, target);
    const auto lock = route_->hold();
    // Checked under the same lock as the submit, so these frames cannot land in another playback's
    // epoch.
    if (active_->serial != route_->micSerial_)
        return Fault::write;
    const auto result = route_->submit(packet(sent_, end), active_->epoch);
    if (result != MicWriteResult::accepted)
        return result == MicWriteResult::underrun ? Fault::underrun : Fault::write;
    // Moves only after acceptance, because follow() expects it to match the microphone's written
    // count.
    sent_ = end;
    return std::nullopt;
}

bool MicPlayback::monitoringInput() const
{
    const auto lock = route_->hold();
    return route_->compatibility_ && route_->compatibility_->monitoringInput();
}

bool MicPlayback::stop()
{
    worker_.stop();
    playing_ = false;
    // Taking the playback out makes a second stop harmless: it finds nothing to close and answers
    // true.
    const auto closing = std::exchange(active_, std::nullopt);
    if (!closing)
        return true;
    const auto lock = route_->hold();
    // A replaced playback answers false and leaves the newer epoch alone.
    return closing->serial == route_->micSerial_ && route_->write({}, closing->epoch);
}

void MicPlayback::end(Fault fault)
{
    const DeviceAudio::Playback ended = *active_;
    stop();
    // A refusal says little by itself, so the route is asked what became of it.
    const bool refused = isOneOf(fault, Fault::readback, Fault::write);
    record(refused ? receiptFailure(ended).value_or(fault) : fault);
    deliver(ended);
}

// Keeps the first failure only. A loss reported by the route replaces the given fault, as it is
// closer to the cause.
void MicPlayback::record(Fault fault)
{
    if (firstFailure_)
        return;
    // The bus reports an underrun as an interrupted stream, which would tell the user less.
    const auto loss = route_->firstLoss();
    const bool explained = loss && !(fault == Fault::underrun && loss == DeviceLoss::streamInterrupted);
    firstFailure_ = explained ? Failure{*loss} : Failure{fault};
}

// Goes from the narrowest cause to the widest: a newer playback or a stopped session, then a lost
// lease, then changed or idle devices. Nothing means that the route still stands.
std::optional<Fault> MicPlayback::receiptFailure(const DeviceAudio::Playback& playback) const
{
    const auto lock = route_->hold();
    if (playback.serial != route_->micSerial_)
        return Fault::replaced;
    if (!route_->owns())
        return Fault::ownership;
    if (!route_->verify() || !route_->micReady() || !route_->owns())
        return Fault::receiver;
    return std::nullopt;
}

void MicPlayback::deliver(const DeviceAudio::Playback& playback)
{
    postToMain(lifetime_.guard([this, playback] {
        const auto played = worker_.sync([&]() -> std::optional<bool> {
            // Looked at again on delivery, since a cancel may arrive after the playback has ended
            // and must still silence it.
            if (cancelled_)
                return std::nullopt;
            // Even a reply that played to its end counts as failed if the route no longer holds by
            // now.
            if (const auto fault = firstFailure_ ? std::nullopt : receiptFailure(playback))
                record(*fault);
            return !firstFailure_;
        });
        // Called after the sync has returned, so the callback does not run inside it.
        if (played)
            notify(std::move(done_), *played);
    }));
}

} // namespace sollerin
