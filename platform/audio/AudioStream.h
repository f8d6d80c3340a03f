#pragma once

#include "platform/audio/AudioGraph.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>

namespace sollerin {

// One block of interleaved float frames: what was recorded, or silence to be overwritten with what is to be played.
struct AudioCycle {
    std::span<float> samples;
    int channels = 0;
    // The stream's frame count at the start of the block. Cycles that the stream missed count too, so sound was lost
    // exactly when this is not the end of the block before.
    std::int64_t sampleTime = 0;

    std::size_t frames() const { return samples.size() / std::size_t(channels); }
};

// A stream of float frames between this process and the sound server. It starts by itself a moment after it was made
// and stops when it is destroyed, after which no callback runs. Make and destroy it on any thread but its own.
class AudioStream {
public:
    // Runs on the real-time thread: no locks, no allocation. SampleRing carries samples across.
    using Process = std::function<void(const AudioCycle&)>;

    // Long cycles, because a missed one ends a session and speech can bear the delay.
    static constexpr int longCycleFrames = 2048;
    // For speech that someone waits for: the server's usual cycle on a desktop.
    static constexpr int shortCycleFrames = 512;

    struct Options {
        QString name;
        AudioDeviceId device = 0;
        AudioDirection direction = AudioDirection::input;
        // The server resamples when the device runs at another rate.
        int rate = 48'000;
        int channels = 2;
        // Mixes the device's channels into the stream's. Without it channels are joined one to one.
        bool remix = false;
        // Frames of 48 kHz that the stream asks the server to move at a time. Short cycles shorten the way to the
        // device for the whole graph while the stream runs.
        int cycleFrames = longCycleFrames;
        // Runs on the connection's thread when the stream has lost its device or the server. Must not block.
        std::function<void()> ended = {};
    };

    struct Publication {
        QString uid;
        QString name;
        // As other programs see it: they record from an input device, and this stream plays what they get.
        AudioDirection direction = AudioDirection::input;
        int rate = 48'000;
        int channels = 2;
        std::function<void()> ended = {};
    };

    // A stream pinned to one device: it never follows a new default. Null when the device or the server is missing.
    static std::unique_ptr<AudioStream> open(const Options& options, Process process);
    // A virtual device that other programs can choose. Its cycles run while one of them uses it.
    static std::unique_ptr<AudioStream> publish(const Publication& publication, Process process);
    ~AudioStream();

    // True for good once the device or the server has gone.
    bool ended() const;
    // How long after its cycle a played block is heard.
    std::chrono::nanoseconds latency() const;

private:
    struct State;
    explicit AudioStream(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace sollerin
