/*
 * Runs the bridge script as a child process and exchanges lines with it. `start` probes readiness
 * on a background thread, `checked` launches the session or shows the reason against it, and
 * output lines reach `receive` through `takeLine`. A broken pipe, a bad line or an early end leads
 * to `fail` and on to `shutdown`, which asks the bridge to stop and waits a limited time before
 * `finish`. The flags `reading_`, `stopping_`, `terminal_` and `finished_` keep these paths from
 * undoing one another.
 */
#include "Sollerin/zoom/NativeMeeting.h"

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Text.h"
#include "platform/ui/Kit.h"

#include <sys/stat.h>

namespace sollerin {
namespace {

constexpr auto probeTimeLimit = 15s;
constexpr auto exitTimeLimit = 4s;
constexpr qsizetype maxProbeBytes = 4096;
constexpr qsizetype maxReasonGraphemes = 320;
constexpr qsizetype maxLineBytes = 12'288;
constexpr int failedCheckStatus = 7;

// A wrong type refuses the whole answer instead of dropping the field: a `maxTurns` of "10" in
// quotes is rejected, while null or a missing key means that no number was given. Not being ready
// is a valid answer, provided that it has a reason.
std::optional<NativeMeeting::Status> decodeStatus(const QByteArray& bytes)
{
    const Json json = parseJsonObject(bytes).value_or(Json());
    const auto ready = boolAt(json, "ready");
    const auto reason = textAt(json, "reason").value_or(QString());
    const auto maxTurns = wholeNumberAt(json, "maxTurns");
    const auto* const givenTurns = memberAt(json, "maxTurns");
    if (!ready || reason.isEmpty() || graphemeCount(reason) > maxReasonGraphemes ||
        (givenTurns && !givenTurns->is_null() && !maxTurns))
        return std::nullopt;
    return NativeMeeting::Status{*ready, reason, maxTurns};
}

} // namespace

OrderedJson NativeMeeting::Status::json() const
{
    OrderedJson json{{"ready", ready}, {"reason", reason}};
    if (maxTurns)
        json["maxTurns"] = *maxTurns;
    return json;
}

NativeMeeting::~NativeMeeting()
{
    if (child_) {
        std::move(*child_).retire(exitTimeLimit);
        // `rmdir` removes a folder only if it is empty, so files left inside would keep it.
        QDir().rmdir(sessionFolder_);
    }
}

std::optional<Command> NativeMeeting::command(const QStringList& arguments)
{
    const auto& settings = launchSettings();
    const auto bridge = settings.runtimeFile("desktop/native-meeting.mjs");
    if (!settings.nodePath || !isReadableFile(bridge))
        return std::nullopt;
    auto command = helper(*settings.nodePath, QStringList{bridge} + arguments);
    command.directory = settings.root;
    return command;
}

// Uses no member, so `start` can run it on a worker. Anything but a well-formed answer with exit
// status 0 gives `unverified`, whose `ready` stays false.
NativeMeeting::Status NativeMeeting::status(bool listenOnly)
{
    Status unverified{.reason = "The native Zoom connection could not be verified."};
    const auto probe = command({listenOnly ? "listen-status" : "status", Bundle::main().path()});
    if (!probe)
        return unverified;
    const auto result = runBounded(*probe, {.timeout = probeTimeLimit, .maxOutputBytes = maxProbeBytes});
    return result && result->status == 0 ? decodeStatus(result->output).value_or(unverified) : unverified;
}

void NativeMeeting::start()
{
    if (launchSettings().offscreen) {
        if (!passesHeadlessCheck())
            std::_Exit(failedCheckStatus);
        controls_.primary->setEnabled(false);
        return;
    }
    runInBackground([listenOnly = listenOnly_, done = lifetime_.guard([this](const Status& answer) {
        checked(answer);
    })] { postToMain([done, answer = status(listenOnly)]() mutable { done(answer); }); });
}

void NativeMeeting::checked(const Status& status)
{
    // The user may have pressed Stop during the probe, and a launch now would open a session that
    // was already given up.
    if (finished_ || stopping_)
        return;
    if (status.ready && !launchSettings().offscreen) {
        if (!launch())
            fail();
        return;
    }
    controls_.label->setText(listenOnly_    ? "Listening unavailable"
                             : status.ready ? "Live Zoom · Preview"
                                            : "Live Zoom unavailable");
    controls_.message->setText(status.reason);
    controls_.detail->setText("No meeting opened. Your Mac’s microphone, camera and Zoom app are unchanged.");
    finish();
}

bool NativeMeeting::launch()
{
    sessionFolder_ = folders::caches() + "/sollerin-live-" + code_;
    auto session = command({listenOnly_ ? "listen" : "run", Bundle::main().path(), sessionFolder_, code_});
    // `mkdir` comes last, so that a bad code or a missing script leaves no folder behind. It also
    // fails if the path exists, so an older folder is not adopted.
    if (!isSessionCode(code_) || !session || mkdir(QFile::encodeName(sessionFolder_), 0700) != 0)
        return false;

    session->input = Command::Stream::pipe;
    session->output = Command::Stream::pipe;
    auto child = ChildProcess::launch(*session);
    if (!child) {
        QDir().rmdir(sessionFolder_);
        return false;
    }
    child_.emplace(std::move(*child));
    child_->onExit([folder = sessionFolder_](int) { QDir().rmdir(folder); });
    // A pipe that closes while stopping or after the final state is expected, and must not be
    // shown as a failure.
    writer_ = std::make_unique<PipeWriter>(std::move(child_->input), [this] {
        if (!stopping_ && !terminal_)
            fail();
    });
    // Set before the reader exists, because `takeLine` does not decode lines while it is false.
    reading_ = true;
    reader_ = std::make_unique<LineReader>(
        std::move(child_->output), maxLineBytes, [this](const QByteArray& line) { takeLine(line); },
        [this](LineReader::End) { outputEnded(); });
    return true;
}

// A line that does not decode ends the reading for good: `outputEnded` clears `reading_`, and
// later lines then have no effect.
void NativeMeeting::takeLine(const QByteArray& line)
{
    if (const auto state = reading_ ? State::decode(line) : std::nullopt)
        receive(*state);
    else
        outputEnded();
}

void NativeMeeting::outputEnded()
{
    if (!std::exchange(reading_, false) || finished_)
        return;
    // The same end of output is normal after the final state and a failure without it.
    if (terminal_)
        finish();
    else
        fail();
}

void NativeMeeting::send(const Json& line)
{
    // The offer is withdrawn before the write, so a second press cannot send the decision again.
    // `line` must not refer to `pending_` itself, which is reset here.
    clearAction();
    if (!writer_ || !writer_->write(toLine(line)))
        fail();
}

void NativeMeeting::fail()
{
    controls_.message->setText("The native connection could not be confirmed.");
    controls_.detail->setText("Check the participant list before trying again. No automatic replay.");
    shutdown();
}

void NativeMeeting::shutdown()
{
    // Repeated calls stop here, which lets `fail` be reached from several paths. `stopping_` is
    // set before the writer is used, so its callback no longer calls `fail`.
    if (finished_ || std::exchange(stopping_, true))
        return;
    clearAction();
    controls_.stop->setEnabled(false);
    if (writer_) {
        if (!terminal_)
            writer_->write(toLine(Json{{"action", "stop"}}));
        writer_->closeWhenWritten();
    }
    if (!child_ || !child_->isRunning())
        return finish();

    // The panel finishes when this fires, or sooner if the output ends after a final state. In the
    // second case the timer still terminates a child that is running, but leaves the text alone.
    // Without a final state after 4 seconds, the user is told that the exit is unverified.
    exitTimer_.once(exitTimeLimit, [this] {
        if (child_->isRunning())
            child_->terminate();
        if (finished_)
            return;
        if (!terminal_)
            controls_.detail->setText("Exit unverified. Check Zoom’s participant list before restarting.");
        finish();
    });
}

} // namespace sollerin
