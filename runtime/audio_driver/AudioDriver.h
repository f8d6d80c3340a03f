#pragma once

#include "Sollerin/audio/DriverProtocol.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/CycleGate.h"
#include "platform/audio/SampleRing.h"

namespace sollerin {

// What lies behind the virtual microphone and speaker: the lease, the microphone's epochs and the speaker's capture.
// Without a living lease the microphone is silent and the speaker keeps nothing. The two cycle functions run on the
// real-time thread, everything else on one other thread. Times are seconds of uptime.
class AudioDriver {
public:
    static bool has(QByteArrayView selector);
    bool set(QByteArrayView selector, const QByteArray& value, double now);
    std::optional<QByteArray> get(QByteArrayView selector, double now);

    bool leased(double now);
    void release();

    void playMic(const AudioCycle& cycle, double now);
    void hearSpeaker(const AudioCycle& cycle, double now);

private:
    bool setLease(const QByteArray& value, double now);
    bool writeEpoch(const QByteArray& value);
    bool queueMic(const QByteArray& frames);
    void openNextEpoch();
    std::uint32_t framesInEpoch(std::uint64_t samples) const { return std::uint32_t((samples - epochStart_) / 2); }
    driver::PositionRecord position() const;
    QByteArray takeSpeakerFrames();

    std::optional<driver::LeaseRecord> lease_;
    // Until when the cycles may move samples; 0 for a device that is not leased.
    std::atomic<double> micUntil_ = 0;
    std::atomic<double> speakerUntil_ = 0;

    SampleRing mic_{2 * driver::queueFrames};
    CycleGate micCycles_;
    std::uint64_t epoch_ = 1;
    std::uint64_t epochStart_ = 0;
    std::atomic<std::uint32_t> firstGap_ = 0;
    std::int64_t nextMicSample_ = 0;

    SampleRing speaker_{2 * driver::queueFrames};
    std::uint64_t capture_ = 0;
    std::atomic<bool> speakerHeard_ = false;
    std::atomic<std::uint32_t> interruptions_ = 0;
    std::uint32_t interruptionsRead_ = 0;
    std::int64_t nextSpeakerSample_ = 0;
};

} // namespace sollerin
