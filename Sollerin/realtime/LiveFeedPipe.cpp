/*
 * Runs a session's worker process and exchanges JSON lines with it over its input and output.
 * `launch` starts the process, gives its output to a LineReader and its input to a background job,
 * which drains the bounded queue that `send` fills. Incoming lines pass through `receive` to
 * `onMessage`, and an "ended" line also reaches `onClosed` through `settle`. After `stop` the pipe
 * stays alive for `usageWait`, so that this line can still come in.
 */
#include "Sollerin/realtime/LiveFeedPipe.h"

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Pipes.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"

#include <QFileInfo>

#include <condition_variable>
#include <deque>

namespace sollerin {

// Writes on a thread of its own, so that sound keeps flowing while the main thread is busy. The thread ends after the
// stop line, or when the worker is gone.
class LiveFeedPipe::Writer {
public:
    bool add(QByteArray line)
    {
        const std::lock_guard guard(lock_);
        if (stopped_ || waiting_ == mostWaitingWrites)
            return false;
        ++waiting_;
        lines_.push_back(std::move(line));
        changed_.notify_one();
        return true;
    }

    void stop()
    {
        const std::lock_guard guard(lock_);
        stopped_ = true;
        // The start line, which holds the key, may not have been written yet.
        for (QByteArray& line : lines_)
            line.fill('\0');
        lines_.clear();
        changed_.notify_one();
    }

    // False when a line could not be written.
    bool run(const FileDescriptor& input)
    {
        // The lock is not held during the write, so `add` never waits for a worker that reads
        // slowly.
        while (auto line = nextLine()) {
            const bool written = writeAll(input.get(), *line);
            // The start line holds the key.
            line->fill('\0');
            if (!written)
                return false;
            const std::lock_guard guard(lock_);
            --waiting_;
        }
        writeAll(input.get(), toLine(Json{{"type", "stop"}}));
        return true;
    }

private:
    std::optional<QByteArray> nextLine()
    {
        std::unique_lock guard(lock_);
        // The condition is tested before waiting, so a line or stop that came earlier is not
        // missed. Stopping wins over lines that are still queued.
        changed_.wait(guard, [this] { return stopped_ || !lines_.empty(); });
        if (stopped_)
            return std::nullopt;
        QByteArray line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<QByteArray> lines_;
    // Counts the queued lines and the one being written. With one write stuck, 11 more lines are
    // accepted and the next is refused.
    int waiting_ = 0;
    bool stopped_ = false;
};

LiveFeedPipe::LiveFeedPipe()
    : writer_(std::make_shared<Writer>())
{
}

LiveFeedPipe::~LiveFeedPipe()
{
    writer_->stop();
    if (process_)
        std::move(*process_).retire(usageWait);
}

bool LiveFeedPipe::launch(bool paid, const Json& start)
{
    const auto& settings = launchSettings();
    const QString script = settings.runtimeFile(paid ? "pairing/gpt-live.mjs" : "pairing/group-listener.mjs");
    // The canonical path is empty for a missing file and differs when a link is involved, so both
    // cases are refused.
    if (!settings.embeddedRuntime || !settings.nodePath || QFileInfo(script).canonicalFilePath() != script ||
        !isReadableFile(script))
        return false;
    Command worker = helper(*settings.nodePath, {script, "--stdio"});
    worker.directory = settings.root;
    return launch(std::move(worker), start);
}

bool LiveFeedPipe::launch(Command worker, const Json& start)
{
    // One pipe serves one worker: `process_` is emptied only after `stop`, when `stopped_` refuses
    // a new launch.
    if (process_ || stopped_)
        return false;
    worker.input = worker.output = Command::Stream::pipe;
    auto launched = ChildProcess::launch(worker);
    if (!launched)
        return false;
    process_ = std::move(*launched);

    reader_ = std::make_unique<LineReader>(
        std::move(process_->output), maxIncomingLineBytes, [this](const QByteArray& line) { receive(line); },
        [this](LineReader::End) { fail(); });
    const bool accepted = send(start);
    // The job owns the input and shares the writer, so it can send the stop line after the pipe is
    // gone. A failed write leaves the reader running, and usage may still arrive.
    runInBackground([writer = writer_, input = std::move(process_->input),
                     failed = lifetime_.guard([this] { notify(onFailure); })] {
        if (!writer->run(input))
            postToMain(failed);
    });
    return accepted;
}

bool LiveFeedPipe::send(const Json& message)
{
    QByteArray line = toLine(message);
    return line.size() <= maxOutgoingBytes + 1 && writer_->add(std::move(line));
}

void LiveFeedPipe::stop()
{
    if (std::exchange(stopped_, true))
        return;
    writer_->stop();
    onMessage = {};
    onFailure = {};
    if (!process_)
        return;

    // This reference to itself is a cycle that the timer breaks. The timer moves it into a local,
    // so the object lasts until its callback has finished.
    lingering_ = shared_from_this();
    usageTimer_.once(usageWait, [this] {
        const auto self = std::move(lingering_);
        std::move(*process_).retire();
        process_.reset();
        settle(std::nullopt);
    });
}

std::optional<double> LiveFeedPipe::confirmedUsage(const Json& ended)
{
    // The worker protocol puts "confirmed" beside "usage", not inside it.
    const Json* usage = objectAt(ended, "usage");
    const auto seconds = usage && boolAt(ended, "confirmed") == true ? numberAt(*usage, "seconds") : std::nullopt;
    // An empty value fails the comparison too. 90,000 seconds, more than a day, counts as
    // unconfirmed.
    return seconds >= 0 && seconds <= 86'400 ? seconds : std::nullopt;
}

void LiveFeedPipe::receive(const QByteArray& line)
{
    const auto self = shared_from_this();
    const auto message = parseJsonObject(line);
    if (!message)
        return fail();
    if (textAt(*message, "type") == "ended")
        settle(confirmedUsage(*message));
    notify(onMessage, *message);
}

void LiveFeedPipe::fail()
{
    reader_.reset();
    notify(onFailure);
}

void LiveFeedPipe::settle(std::optional<double> seconds)
{
    // The callback is taken out before it is called, so the timer's later call finds nothing after
    // an "ended" line has settled.
    notify(std::exchange(onClosed, {}), seconds);
}

} // namespace sollerin
