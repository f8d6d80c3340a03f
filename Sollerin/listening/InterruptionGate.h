#pragma once

#include "platform/core/Words.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sollerin {

// Decides, 20 ms at a time, whether a person has started to speak on the meeting line over the host's reply. The line
// also carries the reply coming back, so speech that matches the reply is refused as its echo. Safe on any thread.
class InterruptionGate {
public:
    enum class Mode { off, natural, command };

    explicit InterruptionGate(Mode mode);
    ~InterruptionGate();

    // Arms the gate with the reply as it is played: interleaved stereo 32-bit floats at 48 kHz.
    bool begin(QByteArrayView reference48kStereo);

    // Takes 16 kHz mono 16-bit PCM of the meeting line. When somebody speaks, hands over the last 360 ms and the rest
    // of the chunk, and goes idle.
    std::optional<QByteArray> push(QByteArrayView pcm);

    void clear();

    static constexpr qsizetype maxPushBytes = 8'192;

private:
    struct FrameLevel {
        double mean;
        double variance;
        double peak;
    };

    void reset();
    std::optional<QByteArray> consume(QByteArrayView pcm);
    QByteArray handOver(QByteArrayView rest) const;
    bool analyze();
    FrameLevel decimate(const std::int16_t* frame);
    bool soundsLikeVoice(const FrameLevel& frame) const;
    bool isEcho();

    static constexpr std::size_t recentSamples = 5'760;
    static constexpr std::size_t windowSamples = 160;
    static constexpr std::size_t maxLags = 10'001;

    const Mode mode_;
    std::mutex lock_;
    // The reply at 4 kHz, in 16-bit scale; empty while the gate is idle.
    std::vector<float> reference_;
    std::array<std::int16_t, recentSamples> recent_{};
    // The previous and the current frame at 4 kHz.
    std::array<float, windowSamples> window_{};
    std::array<float, maxLags> scores_{};
    std::int64_t written_ = 0;
    std::uint16_t voiced_ = 0;
    double noise_;
};

inline constexpr auto interruptionModeWords = words<InterruptionGate::Mode>({
    {InterruptionGate::Mode::off, "off"},
    {InterruptionGate::Mode::natural, "natural"},
    {InterruptionGate::Mode::command, "command"},
});

} // namespace sollerin
