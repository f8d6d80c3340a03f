/*
 * Tracks reply audio from arrival to playback and reports when it has gone quiet. PendingPlayout
 * counts waiting bytes, PlayoutCounts counts consumed frames at the device's rate, and status()
 * joins both into one report. SharedPlayoutCounts does the counting for the real-time cycle
 * through atomics that other threads load.
 */
#include "Sollerin/audio/Playout.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace sollerin {
namespace {

// 32 of 32,768 is 1/1024, the same threshold as PlayoutCounts::floor.
constexpr int voicedPcmMagnitude = 32;
constexpr std::int64_t pendingBytesPerSecond = 48'000;
constexpr double decaySeconds = 0.2;
constexpr double levelGain = 6;

} // namespace

void PendingPlayout::append(QByteArrayView pcm)
{
    // Searches backwards, so the first hit is the last voiced sample.
    for (qsizetype end = pcm.size() - pcm.size() % 2; end > 0; end -= 2) {
        if (std::abs(qFromLittleEndian<qint16>(pcm.data() + end - 2)) >= voicedPcmMagnitude) {
            lastVoice_ = bytes_ + end;
            break;
        }
    }
    bytes_ += pcm.size();
}

void PendingPlayout::remove(std::int64_t bytes)
{
    bytes_ -= bytes;
    // Reaches 0 once the last voiced sample has been removed, which makes audible() false.
    lastVoice_ = std::max<std::int64_t>(0, lastVoice_ - bytes);
}

void PlayoutCounts::played(std::int64_t frames, std::int64_t voicedFrames, double at, int rate)
{
    consumed += frames;
    voiced += voicedFrames;
    if (voicedFrames > 0)
        quietAfter = at + double(frames) / rate + decaySeconds;
}

void PlayoutCounts::include(const PlayoutCounts& other)
{
    consumed += other.consumed;
    voiced += other.voiced;
    quietAfter = std::max(quietAfter, other.quietAfter);
}

Json PlayoutCounts::status(const Situation& situation) const
{
    const auto& [pending, rate, queued, audible, healthy, now, cuts, gaps] = situation;
    // Rounds up, so a remainder still counts: 2 bytes at 44,100 Hz are 1.84 frames and give 2.
    const std::int64_t pendingFrames = (pending.bytes() * rate + pendingBytesPerSecond - 1) / pendingBytesPerSecond;
    return {
        {"queuedFrames", queued + pendingFrames},
        {"consumedFrames", consumed},
        {"voicedFrames", voiced},
        {"quiet", healthy && std::isfinite(now) && now >= quietAfter && !pending.audible() && !audible},
        {"cutCount", cuts},
        {"gapCount", gaps},
    };
}

float SharedPlayoutCounts::played(std::span<const float> block, int channels, std::size_t frames, double at, int rate)
{
    std::int64_t voiced = 0;
    double squares = 0;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* const first = block.data() + frame * std::size_t(channels);
        const float peak = std::max(std::abs(first[0]), std::abs(first[channels - 1]));
        voiced += peak >= PlayoutCounts::floor;
        squares += double(peak) * peak;
    }

    PlayoutCounts counts = load();
    counts.played(std::int64_t(frames), voiced, at, rate);
    // Stored before the counts, while load() reads it last, so whoever sees new frames also sees
    // their quiet time.
    quietAfter_ = counts.quietAfter;
    consumed_ = counts.consumed;
    voiced_ = counts.voiced;
    return voiced == 0 ? 0 : float(std::min(levelGain * std::sqrt(squares * channels / double(block.size())), 1.0));
}

} // namespace sollerin
