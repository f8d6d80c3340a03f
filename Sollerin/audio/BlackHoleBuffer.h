#pragma once

#include "Sollerin/audio/DeviceBus.h"
#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/audio/Playout.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/CycleGate.h"
#include "platform/audio/SampleRing.h"
#include "platform/core/Clock.h"

namespace sollerin {

// The ring of one turn on a compatibility device. It carries samples only until the deadline that its bus last granted,
// so a stalled owner means silence. `process` runs on the real-time thread, `fail` on any thread, and everything else
// under the bus's lock. Times are nanoseconds of the monotonic clock.
class BlackHoleBuffer {
public:
    using Time = std::uint64_t;
    using Clock = std::function<Time()>;

    struct Options {
        // The microphone ring plays to its device; the speaker ring records from its own.
        bool mic = false;
        bool confirmedZoom = false;
        Clock clock = uptimeNanoseconds;
        // The other direction's ring. The two then share their deadlines and their first loss.
        const BlackHoleBuffer* concurrentWith = nullptr;
        // The end of a live session, at which the ring goes quiet without a loss.
        std::optional<Time> liveEnd = std::nullopt;
    };

    explicit BlackHoleBuffer(const Options& options);

    bool mic() const { return mic_; }
    bool confirmedZoom() const { return confirmedZoom_; }
    std::uint64_t epoch() const { return epoch_; }
    QByteArray stamp() const { return driver::bytesOf(epoch_); }
    bool sharesLifetime(const BlackHoleBuffer& other) const { return lifetime_ == other.lifetime_; }

    bool allow(Time until);
    Time lastGrantAt() const { return lastGrantAt_; }
    // May carry samples now. A deadline that has been reached becomes the loss.
    bool valid();
    // As valid(), but records nothing.
    bool healthyAt(Time time) const;
    std::optional<Time> liveEnd() const;
    void extendLiveEnd(Time end) { liveEnd_ = end; }

    // The first loss wins, and a retired ring takes none.
    void fail(DeviceLoss loss);
    std::optional<DeviceLoss> failure() const;
    bool failed() const { return retired() || failure(); }
    std::optional<DeviceLoss> checkedFailure();
    std::optional<DeviceLoss> lossAtClose();

    // Retires the ring: no cycle moves samples once this has returned.
    void clear();
    bool retired() const { return cycles_.closed(); }

    std::optional<MicPosition> position();
    bool enqueue(const QByteArray& frames, int limit = driver::blockFrames);
    std::optional<QByteArray> dequeue();

    std::int64_t pendingFrames() const { return std::int64_t(samples_.size() / 2); }
    // Voice is still waiting to be played.
    bool audible() const { return consumed() < lastVoice_; }
    PlayoutCounts counts() const { return counts_.load(); }

    void process(const AudioCycle& cycle);

private:
    struct Lifetime {
        std::atomic<Time> micDeadline = 0;
        std::atomic<Time> inputDeadline = 0;
        std::atomic<int> loss = -1;
    };

    std::atomic<Time>& ownDeadline() const { return mic_ ? lifetime_->micDeadline : lifetime_->inputDeadline; }
    bool deadlineReached(Time time) const;
    bool pastLiveEnd(Time time) const { return liveEnd_ != 0 && time >= liveEnd_; }
    std::int64_t written() const { return std::int64_t(samples_.written() / 2); }
    std::int64_t consumed() const { return std::int64_t(samples_.taken() / 2); }
    void exchange(const AudioCycle& cycle);
    void play(const AudioCycle& cycle);
    void record(const AudioCycle& cycle);

    const bool mic_;
    const bool confirmedZoom_;
    const Clock clock_;
    const std::uint64_t epoch_;
    const std::shared_ptr<Lifetime> lifetime_;
    std::atomic<Time> liveEnd_;
    SampleRing samples_;
    CycleGate cycles_;

    Time lastGrantAt_ = 0;
    std::int64_t lastVoice_ = 0;

    // Written by the cycles.
    std::optional<std::int64_t> nextSample_;
    std::atomic<std::int64_t> gap_ = 0;
    std::atomic<float> playedLevel_ = 0;
    std::atomic<Time> measuredAt_ = 0;
    SharedPlayoutCounts counts_;
};

} // namespace sollerin
