#pragma once

#include "platform/core/ChildProcess.h"
#include "platform/core/Json.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

#include <memory>

namespace sollerin {

class LineReader;

// The line protocol with the one worker of a realtime session. `send` may be called from any thread; the rest, and
// every callback, belongs to the main thread. Hold it in a shared pointer.
class LiveFeedPipe : public std::enable_shared_from_this<LiveFeedPipe> {
public:
    static constexpr qsizetype maxIncomingLineBytes = 524'288;
    static constexpr qsizetype maxOutgoingBytes = 31'999;
    static constexpr int mostWaitingWrites = 12;
    static constexpr auto usageWait = 3500ms;

    LiveFeedPipe();
    // Tells the worker to stop, without waiting for its usage.
    ~LiveFeedPipe();

    // Starts the paid or the local worker, and sends `start` as its first line.
    bool launch(bool paid, const Json& start);
    bool launch(Command worker, const Json& start);

    // False when the pipe is stopped, the message is too long, or the worker has fallen behind.
    bool send(const Json& message);

    // "stop" is the last line that the worker gets. The pipe keeps itself alive for the usage line.
    void stop();

    // The seconds of an "ended" message, if it confirms them.
    static std::optional<double> confirmedUsage(const Json& ended);

    std::function<void(const Json&)> onMessage;
    // The worker's output ended or broke, or it could not be written to.
    std::function<void()> onFailure;
    // Called at most once, also after `stop`.
    std::function<void(std::optional<double> confirmedSeconds)> onClosed;

private:
    class Writer;

    void receive(const QByteArray& line);
    void fail();
    void settle(std::optional<double> seconds);

    const std::shared_ptr<Writer> writer_;
    std::optional<ChildProcess> process_;
    std::unique_ptr<LineReader> reader_;
    bool stopped_ = false;
    // Set from `stop` until the worker has had its time.
    std::shared_ptr<LiveFeedPipe> lingering_;
    Timer usageTimer_;
    Lifetime lifetime_;
};

} // namespace sollerin
