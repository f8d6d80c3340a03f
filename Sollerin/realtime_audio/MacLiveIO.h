#pragma once

#include "Sollerin/audio/Playout.h"
#include "Sollerin/realtime_audio/MacLivePair.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/CycleGate.h"
#include "platform/audio/SampleRing.h"

namespace sollerin {

// Mono samples between one device's real-time cycles and the route's worker.
class MacLiveRing {
public:
    static constexpr std::size_t capacity = 32'768;

    std::size_t count() const { return samples_.size(); }
    // Voice is still queued.
    bool audibleQueue() const { return samples_.taken() < lastVoice_; }

    // Interleaved frames of one or two channels, mixed down: all of them, or none when they do not fit or are no sound.
    bool append(std::span<const float> samples, int channels);
    // Fills the front of `samples`, each frame on all its channels, and says how many frames there were.
    std::size_t drain(std::span<float> samples, int channels);
    // For the side that drains.
    void reset() { samples_.discard(count()); }

    // Notes a device's cycle. False when it does not follow the one before exactly.
    bool follows(const AudioCycle& cycle);
    // Grows for as long as the device runs.
    std::int64_t ticks() const { return ticks_; }

private:
    SampleRing samples_{capacity};
    std::atomic<std::uint64_t> lastVoice_ = 0;
    std::atomic<std::int64_t> ticks_ = 0;
    std::optional<std::int64_t> nextSample_;
};

// What one running route on the user's own devices shares with their cycles. Whatever does not fit exactly marks it
// lost, for good. `process` runs on the real-time thread, the rest on the route's worker.
class MacLiveIO {
public:
    MacLiveIO(MacLivePair pair, double until);

    void process(const AudioCycle& cycle, AudioDirection direction, double now);
    // Drops the reply audio that is queued.
    void silence();
    void retire();

    // A cycle ran dry part of the way through since this was last asked.
    bool takePartial() { return partial_.exchange(false); }
    PlayoutCounts counts() const { return counts_.load(); }

    const MacLivePair pair;
    MacLiveRing input;
    MacLiveRing output;
    // The ends of the route and of the reply's window (0 without one).
    std::atomic<double> deadline;
    std::atomic<double> outputEnd = 0;
    std::atomic<float> level = 0;
    std::atomic<bool> lost = false;

private:
    void play(const AudioCycle& cycle, double now);

    CycleGate playing_;
    CycleGate recording_;
    std::atomic<bool> partial_ = false;
    SharedPlayoutCounts counts_;
};

namespace MacLiveHAL {

// Opens both streams, and marks `io` lost as soon as either default device or its set-up changes. Answers the function
// that retires `io` and closes them; an empty one when they could not be opened.
std::function<void()> open(std::shared_ptr<MacLiveIO> io);

} // namespace MacLiveHAL
} // namespace sollerin
