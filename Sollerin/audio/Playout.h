#pragma once

#include "platform/core/Json.h"

#include <QByteArrayView>

#include <atomic>
#include <cstdint>
#include <span>

namespace sollerin {

// Reply audio, as 24 kHz mono 16-bit PCM, that has not been handed to a device yet.
class PendingPlayout {
public:
    PendingPlayout() = default;
    explicit PendingPlayout(std::int64_t bytes)
        : bytes_(bytes)
    {
    }

    void append(QByteArrayView pcm);
    void remove(std::int64_t bytes);

    std::int64_t bytes() const { return bytes_; }
    // Some of it is voice rather than silence.
    bool audible() const { return lastVoice_ > 0; }

private:
    std::int64_t bytes_ = 0;
    std::int64_t lastVoice_ = 0;
};

// What a device has played of a realtime session's replies.
struct PlayoutCounts {
    // The magnitude from which a sample counts as voice.
    static constexpr float floor = 1.0F / 1024;

    // What else a route knows of its playout at one moment.
    struct Situation {
        PendingPlayout pending;
        int rate = 48'000;
        // Frames in the device's own queue, and whether there is voice among them.
        std::int64_t queued = 0;
        bool audible = false;
        bool healthy = false;
        double now = 0;
        std::int64_t cuts = 0;
        std::int64_t gaps = 0;
    };

    std::int64_t consumed = 0;
    std::int64_t voiced = 0;
    // When the played voice will have died away.
    double quietAfter = 0;

    void played(std::int64_t frames, std::int64_t voicedFrames, double at, int rate);
    void include(const PlayoutCounts& other);
    Json status(const Situation& situation) const;
};

// Playout counts that one real-time cycle writes and other threads read.
class SharedPlayoutCounts {
public:
    // Counts the first `frames` frames of an interleaved block as played, and answers the whole block's level, 0 to 1.
    float played(std::span<const float> block, int channels, std::size_t frames, double at, int rate);
    PlayoutCounts load() const { return {consumed_, voiced_, quietAfter_}; }

private:
    std::atomic<std::int64_t> consumed_ = 0;
    std::atomic<std::int64_t> voiced_ = 0;
    std::atomic<double> quietAfter_ = 0;
};

} // namespace sollerin
