#pragma once

#include "platform/core/Json.h"

#include <functional>

namespace sollerin {

// What a realtime session needs of its audio: something that sends what it hears to the worker and plays the worker's
// replies. Audio is 24 kHz mono 16-bit PCM and times are seconds of uptime. Own a route on the main thread, where its
// callbacks run. A route that has stopped, for whatever reason, never starts again.
class LiveAudioRoute {
public:
    // Hands one message to the worker, from the route's own thread. A refusal fails the route.
    using Pipe = std::function<bool(const Json& message)>;

    virtual ~LiveAudioRoute() = default;

    // The loudness of what is being played, 0 to 1.
    std::function<void(float)> level;
    std::function<void()> failed;
    std::function<void()> expired;

    // `hardEnd` is the latest end that any extension may reach.
    virtual bool start(double until, double hardEnd) = 0;
    bool start(double until) { return start(until, until); }
    // With `carrySpeech`, a reply that was to end with the route may go on too.
    virtual bool extend(double until, bool carrySpeech) = 0;
    // The first piece of a reply fixes when it must be over; later pieces can only bring that forward.
    virtual bool enqueue(const QByteArray& bytes, double until) = 0;
    // The keys of PlayoutCounts::status.
    virtual Json playbackSnapshot() = 0;
    // Drops all reply audio that has not been played.
    virtual void cut() = 0;
    virtual void stop() = 0;

protected:
    static constexpr int tickMilliseconds = 12;
    static constexpr double maxSeconds = 7200;
    static constexpr qsizetype maxPendingBytes = 1'152'000;
    static constexpr qsizetype chunkBytes = 1'920;

    static bool plausibleTimes(double now, double until, double hardEnd)
    {
        return std::isfinite(now) && now < until && until <= hardEnd && hardEnd - now <= maxSeconds;
    }
    static Json audioMessage(const QByteArray& wire)
    {
        return {{"type", "audio"}, {"audio", wire.toBase64().toStdString()}};
    }
};

} // namespace sollerin
