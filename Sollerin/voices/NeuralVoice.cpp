/*
 * Talks to a speech process over its pipes: one JSON line with the text goes out, and a header
 * line followed by raw samples comes back. The blocking exchange runs on the voice's serial queue,
 * and takes are delivered on the main thread. Queued blocks share ownership of the worker, so it
 * outlives a released voice. Stopping happens on the caller's thread and is permanent, whereas a
 * process that merely failed is replaced at the next request.
 */
#include "Sollerin/voices/NeuralVoice.h"

#include "Sollerin/voices/SpeechRuntime.h"

#include <mutex>

namespace sollerin {
namespace {

constexpr qsizetype maxLineBytes = 16'383;
constexpr qsizetype maxRequestBytes = 4'096;
// With two bytes a sample, the limits allow 2,400 to 1,008,000 samples.
constexpr std::int64_t minPcmBytes = 4'800;
constexpr std::int64_t maxPcmBytes = 2'016'000;
constexpr std::size_t mostMarks = 280;

struct Spoken {
    QByteArray pcm;
    Json marks;
};

// One byte at a time, because sound follows the line.
std::optional<QByteArray> readLine(int descriptor)
{
    QByteArray line;
    // Bounds what a stream without a line break can use up: 16,383 bytes and a newline are
    // accepted, but one more byte before the newline ends in none.
    while (line.size() <= maxLineBytes) {
        const auto byte = readExactly(descriptor, 1);
        if (!byte)
            break;
        if (*byte == "\n")
            return line;
        line += *byte;
    }
    return std::nullopt;
}

std::optional<Spoken> readReply(int descriptor)
{
    const auto line = readLine(descriptor);
    const auto header = line ? parseJson(*line) : std::nullopt;
    if (!header || !header->is_array() || header->size() != 2)
        return std::nullopt;
    const auto bytes = asWholeNumber((*header)[0]);
    const Json& marks = (*header)[1];
    // The announced size is checked before anything is read by it. An odd number of bytes would
    // split a sample.
    if (!bytes || *bytes < minPcmBytes || *bytes > maxPcmBytes || *bytes % 2 != 0 || !marks.is_array() ||
        marks.size() > mostMarks || !std::ranges::all_of(marks, &Json::is_array))
        return std::nullopt;
    auto pcm = readExactly(descriptor, *bytes);
    if (!pcm)
        return std::nullopt;
    return Spoken{std::move(*pcm), marks};
}

} // namespace

// The process and its state. Only the voice's queue starts it, talks to it and replaces it; others may look and kill.
class NeuralVoice::Worker {
public:
    Worker(VoiceEngine engine, LocalHost host)
        : engine(engine)
        , host(host)
    {
    }

    // Only this sets primed_, so a process that speak() started by itself does not count as ready
    // for a switch.
    void prime() { primed_ = prepare({.engine = engine, .host = host, .prime = true}); }

    std::optional<Spoken> speak(const QString& text)
    {
        const QByteArray request = toLine(Json(text));
        if (!prepare({.engine = engine, .host = host}) || request.size() > maxRequestBytes)
            return std::nullopt;
        auto reply = writeAll(process_->input.get(), request) ? readReply(process_->output.get()) : std::nullopt;
        // What is left in the pipe would be read as the next header.
        if (!reply)
            discard();
        return reply;
    }

    bool isReady() const
    {
        // The lock keeps the queue from replacing the process during the look.
        const std::lock_guard guard(lock_);
        return primed_ && !stopped_ && process_ && process_->isRunning();
    }

    bool isStopped() const { return stopped_; }

    void stop()
    {
        const std::lock_guard guard(lock_);
        // Set under the lock that start() holds while it checks the flag and launches. A launch
        // therefore either sees the stop or has stored its process in time to be killed here.
        stopped_ = true;
        // Only kills and leaves the object in place, because the queue may be reading from its
        // pipes.
        if (process_)
            process_->kill();
    }

    void discard()
    {
        const std::lock_guard guard(lock_);
        primed_ = false;
        process_.reset();
    }

    const VoiceEngine engine;
    const LocalHost host;

private:
    bool prepare(const SpeechRuntime::Launch& launch)
    {
        if (process_ && process_->isRunning())
            return !stopped_;
        discard();
        // Blocks until the worker announces itself. The flag is read again because a stop can
        // arrive during that wait.
        if (start(launch) && readLine(process_->output.get()) == "READY" && !stopped_)
            return true;
        discard();
        return false;
    }

    bool start(const SpeechRuntime::Launch& launch)
    {
        // Worked out before taking the lock, so that isReady() and stop() are not held up by it.
        const auto command = SpeechRuntime::current().worker(launch);
        const std::lock_guard guard(lock_);
        if (stopped_ || !command)
            return false;
        if (auto launched = ChildProcess::launch(*command))
            process_ = std::move(*launched);
        return process_.has_value();
    }

    mutable std::mutex lock_;
    std::optional<ChildProcess> process_;
    std::atomic<bool> stopped_ = false;
    std::atomic<bool> primed_ = false;
};

NeuralVoice::NeuralVoice(VoiceEngine engine, LocalHost host)
    : worker_(std::make_shared<Worker>(engine, host))
{
}

NeuralVoice::~NeuralVoice()
{
    cancel();
}

void NeuralVoice::warm(std::function<void(bool)> completion)
{
    queue_.async([worker = worker_, completion = std::move(completion)]() mutable {
        worker->prime();
        // Readiness is asked on the main thread at delivery, so a stop after priming is reported
        // as not ready.
        if (completion)
            postToMain([worker, completion = std::move(completion)] { completion(worker->isReady()); });
    });
}

bool NeuralVoice::readyForSwitch() const
{
    return worker_->isReady();
}

void NeuralVoice::render(const QString& text, const std::shared_ptr<AvatarVoice>& source, AvatarVoice::Done done)
{
    queue_.async(
        [worker = worker_, source, text] {
            const auto spoken = worker->speak(text);
            return spoken ? source->renderPCM(text, spoken->pcm, AvatarVoice::neuralRate, spoken->marks) : std::nullopt;
        },
        [worker = worker_, source, done = std::move(done)](std::optional<AvatarVoice::Take> take) {
            // Checked at delivery, since a cancellation may come after the take was made. A failed
            // synthesis still calls `done`, with none.
            if (!worker->isStopped() && !source->isCancelled())
                done(std::move(take));
        });
}

void NeuralVoice::cancel()
{
    // Must not wait its turn on the queue, which may be blocked reading: killing the process ends
    // that read, and only then can the queued discard run.
    worker_->stop();
    queue_.async([worker = worker_] { worker->discard(); });
}

VoiceEngine NeuralVoice::engine() const
{
    return worker_->engine;
}

LocalHost NeuralVoice::host() const
{
    return worker_->host;
}

} // namespace sollerin
