#pragma once

#include "platform/audio/AudioGraph.h"

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace sollerin {

class AudioPlayer;
class AudioStream;
struct AudioCycle;

// A stream on the default output that runs, silent, before there is anything to play. A player that takes it over is
// heard from the next cycle on, instead of after a new stream has been made and linked. Main thread.
class PreparedOutput {
public:
    // Null without an output.
    static std::unique_ptr<PreparedOutput> open();
    ~PreparedOutput();

private:
    friend class AudioPlayer;
    // Whom the stream's cycles feed; null while it only plays silence.
    struct Feed {
        std::atomic<AudioPlayer*> player = nullptr;
    };

    PreparedOutput(AudioDeviceId device, std::unique_ptr<Feed> feed, std::unique_ptr<AudioStream> stream);

    AudioDeviceId device_;
    std::unique_ptr<Feed> feed_;
    std::unique_ptr<AudioStream> stream_;
};

// Plays one mono recording on the default output, and stays on that device. Making one opens nothing and may happen on
// any thread; the two clock readings are safe anywhere; the rest belongs to the main thread.
class AudioPlayer {
public:
    AudioPlayer(std::vector<std::int16_t> samples, int rate);
    ~AudioPlayer();

    // Plays from the start, through `prepared` while that is still on the default output, else through a stream of its
    // own. False without an output, or while it is playing. `finished` then hears whether the end was reached or the
    // device was lost, and may destroy the player; it is never called after stop().
    bool play(std::function<void(bool reachedEnd)> finished = {}, std::unique_ptr<PreparedOutput> prepared = {});
    void stop();

    bool isPlaying() const { return playing_; }
    // Seconds of the recording that have been heard. It runs smoothly between the device's cycles.
    double currentTime() const;
    double duration() const { return double(samples_.size()) / rate_; }

private:
    friend class PreparedOutput;

    void fill(const AudioCycle& cycle);
    void supervise();

    const std::vector<std::int16_t> samples_;
    const int rate_;
    // The recording at the rate of the output stream.
    const std::vector<float> played_;
    std::unique_ptr<PreparedOutput> output_;
    std::unique_ptr<QTimer> timer_;
    std::function<void(bool)> finished_;
    std::atomic<bool> playing_ = false;
    std::atomic<double> latency_ = 0;

    // Written by the stream's cycles: frames handed over, silence after the end included; the uptime at which the
    // first of them was due; and the uptime of the last cycle.
    std::atomic<std::size_t> delivered_ = 0;
    std::atomic<double> origin_ = 0;
    std::atomic<double> lastCycle_ = 0;
};

} // namespace sollerin
