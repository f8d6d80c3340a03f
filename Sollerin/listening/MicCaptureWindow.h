#pragma once

#include "Sollerin/listening/MicFailure.h"
#include "Sollerin/listening/MicTurn.h"

#include <chrono>
#include <expected>
#include <variant>
#include <vector>

namespace sollerin {

// Keeps the clock and the segments of one microphone capture: when it has stalled or run too long and, in continuous
// mode, the parts of a question that the speaker goes on with. A plain value that is told the time.
class MicCaptureWindow {
public:
    // Monotonic time.
    using Instant = std::chrono::nanoseconds;

    enum class Step { collecting, complete, stalled };

    // Whether the 20 seconds count from the start, or the window waits for the speaker to begin.
    enum class Listening { limited, ongoing };

    // What happens to the capture once a delivered endpoint is accepted.
    enum class Resolution { seal, advance };

    struct Endpoint {
        std::uint64_t token;
        // The length of the question so far, in bytes of PCM.
        qsizetype count;
        int milliseconds;
        double time;
    };
    struct Continuation {};
    using Event = std::variant<Endpoint, Continuation>;

    MicCaptureWindow(Listening listening, Instant at);

    Step step(Instant at) const;

    // Takes audio in single mode.
    Step append(QByteArrayView bytes, Instant at);

    // Takes audio in continuous mode. Every failure, here and in `finishSegment`, discards the window.
    std::expected<std::vector<Event>, MicFailure> continueCapture(QByteArrayView bytes, Instant at, double uptime);

    // Closes the current segment on request; nothing when it holds no voice and earlier ones await a decision.
    std::expected<std::optional<Endpoint>, MicFailure> finishSegment(Instant at, double uptime);

    // The WAV of an endpoint, once, and only while no newer one has been delivered.
    std::optional<QByteArray> deliver(std::uint64_t token, qsizetype count);

    // Accepts the latest delivered endpoint, provided that audio still arrives and the line has stayed quiet.
    bool resolve(std::uint64_t token, Resolution resolution, Instant at);

    void discard();

    MicTurn& turn() { return turn_; }
    bool closed() const { return closed_; }
    bool awaitingDecision() const { return !joined_.isEmpty(); }
    qsizetype bufferedBytes() const { return joined_.size() + turn_.bufferedBytes(); }

private:
    bool feedTurn(QByteArrayView bytes, Instant at);
    Endpoint closeSegment(double time);
    std::unexpected<MicFailure> fail(MicFailure failure);

    bool ongoing_;
    Instant lastBuffer_;
    std::optional<Instant> started_;
    MicTurn turn_;
    QByteArray joined_;
    std::uint64_t sequence_ = 0;
    std::optional<std::uint64_t> delivered_;
    bool closed_ = false;
};

} // namespace sollerin
