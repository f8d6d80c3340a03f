/*
 * Publishes avatar frames through a PipeWire source while an `OutputWatch` decides how long that
 * may go on. Work on the shared state runs on the serial queue, where a timer tick, a pulse or a
 * frame first looks whether the output must end. An end records its cause, closes the source and
 * the lock, and then notifies the main thread. An output that has finished cannot be started
 * again.
 */
#include "Sollerin/video/LiveAvatarOutput.h"

#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/video/VideoSource.h"
#include "webcam_shared/Webcam.h"

#include <unistd.h>

namespace sollerin {
namespace {

constexpr auto watchInterval = 100ms;

// An empty descriptor means that nothing was claimed, also when the real and effective users
// differ.
FileDescriptor claimOutput()
{
    if (getuid() != geteuid() || !makePrivateFolder(folders::privateRuntime()))
        return {};
    auto lock = lockPrivateFile(folders::privateRuntime() + "/avatar.lock");
    return lock ? std::move(*lock) : FileDescriptor();
}

} // namespace

bool LiveAvatarOutput::available()
{
    static const bool answers = VideoSource::serverAnswers();
    return answers;
}

LiveAvatarOutput::LiveAvatarOutput(const std::optional<Meeting>& meeting)
    : meeting_(meeting)
{
}
LiveAvatarOutput::~LiveAvatarOutput()
{
    stop();
}

bool LiveAvatarOutput::ready() const
{
    return queue_.sync([this] { return server_ != nullptr; });
}
bool LiveAvatarOutput::hasClients() const
{
    return queue_.sync([this] { return server_ && server_->hasConsumers(); });
}
double LiveAvatarOutput::lastAvatarDrain() const
{
    return queue_.sync([this] { return watch_ ? watch_->drained() : 0; });
}
std::optional<LiveAvatarOutput::StopCause> LiveAvatarOutput::stopCause() const
{
    return queue_.sync([this] { return stoppedBy_; });
}

std::optional<QString> LiveAvatarOutput::failureReason() const
{
    return queue_.sync([this] { return stoppedBecause_ || !watch_ ? stoppedBecause_ : watch_->rejectedFrame(); });
}

std::optional<double> LiveAvatarOutput::sessionDeadline() const
{
    // Once `open` has returned, a source implies a watch, because `open` finishes the output when
    // no watch could begin.
    return queue_.sync([this] { return server_ ? std::optional(watch_->sessionDeadline()) : std::nullopt; });
}

std::expected<void, CameraFailure> LiveAvatarOutput::start()
{
    // `failureReason` enters the queue itself, so it is called after `sync` has returned.
    if (!queue_.sync([this] { return !closed_ && !server_ && open(); }))
        return cameraFailure(failureReason().value_or(QString()));
    return {};
}

// Runs on the queue. A failure before the source is created leaves `closed_` false, so `start` may
// be tried again, for instance when another session has released the lock. A later failure goes
// through `finish` and is final.
bool LiveAvatarOutput::open()
{
    if (!available()) {
        stoppedBecause_ = "PipeWire, which shares the avatar's frames, could not be reached.";
        return false;
    }
    lock_ = claimOutput();
    if (!lock_) {
        stoppedBecause_ = "Could not claim exclusive avatar output. Check for another active session.";
        return false;
    }

    stoppedBecause_.reset();
    server_ = VideoSource::create(
        {node, name, {Webcam::width, Webcam::height}, Webcam::framesPerSecond, {{"priority.session", "0"}}});
    if (server_)
        watch_ = OutputWatch::begin(meeting_, uptime());
    else
        stoppedBecause_ = "PipeWire could not start the avatar video output.";
    if (watch_)
        keepWatch();
    else
        finish();
    return !closed_;
}

void LiveAvatarOutput::keepWatch()
{
    // Each look schedules the next only while the source exists, so the chain ends with the
    // output.
    queue_.asyncAfter(watchInterval, [this] {
        if (live())
            keepWatch();
    });
}

// Runs on the queue and may end the output. Callers use `server_` and `watch_` only after it has
// returned true.
bool LiveAvatarOutput::live()
{
    if (!server_)
        return false;
    const double now = uptime();
    const auto [arrivals, present] = server_->consumers();
    // A receiver can come, take a frame and go between two looks. The watch is shown it as connected before it is
    // shown that nobody is left, so that its leaving ends the output as well.
    std::optional<OutputWatch::Stop> stop;
    // With `arrivals_` at 2, a reading of 3 and nobody present gives a check with true and then
    // one with false; an unchanged 2 gives only the second.
    if (arrivals != arrivals_ && !present)
        stop = watch_->check(true, now);
    arrivals_ = arrivals;
    if (!stop)
        stop = watch_->check(present, now);
    if (stop)
        end(*stop);
    return server_ != nullptr;
}

void LiveAvatarOutput::pulse()
{
    queue_.sync([this] {
        if (live())
            watch_->pulse(uptime());
    });
}

bool LiveAvatarOutput::submit(const QByteArray& frame, double captured, std::uint64_t generation)
{
    if (!queue_.sync([&] { return live() && watch_->admit(frame, captured, generation, uptime()); }))
        return false;
    // The caller has its answer before the frame is published, so true means admitted, not shown.
    // The outcome goes to the watch, which may end the output over it.
    queue_.async([this, frame] {
        // The output may have ended between the admission and this step.
        if (!server_)
            return;
        const bool published = server_->publish(frame, uptimeNanoseconds());
        if (const auto stop = watch_->complete(published, uptime()))
            end(*stop);
    });
    return true;
}

bool LiveAvatarOutput::extendMeeting(double until)
{
    return queue_.sync([&] { return live() && watch_->extendMeeting(until, uptime()); });
}

void LiveAvatarOutput::stop()
{
    failed = nullptr;
    queue_.sync([this] { finish(); });
}

void LiveAvatarOutput::end(const OutputWatch::Stop& stop)
{
    stoppedBy_ = stop.cause;
    stoppedBecause_ = stop.text;
    finish();
    // `failed` belongs to the main thread and this runs on the queue. The state is already final,
    // so a handler that asks `ready` gets false.
    postToMain(lifetime_.guard([this] { notify(failed); }));
}

// May run twice, as when `stop` follows `end`. The watch is kept, so the last drain can still be
// read. The source goes before the lock, so another output cannot claim the lock while this node
// exists.
void LiveAvatarOutput::finish()
{
    closed_ = true;
    server_.reset();
    lock_.close();
}

} // namespace sollerin
