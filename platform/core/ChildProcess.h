#pragma once

#include "platform/core/FileDescriptor.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>

namespace sollerin {

class DescriptorWatch;

// A child process that has not been launched. Its environment is exactly the one given here.
struct Command {
    enum class Stream { null, pipe, inherited };

    QString executable;
    QStringList arguments;
    std::map<QString, QString> environment;
    // Empty for the parent's.
    QString directory;
    Stream input = Stream::null;
    Stream output = Stream::null;
    Stream errors = Stream::null;
    // One more descriptor of ours, which the child finds as `attachmentDescriptor`. The caller keeps its own copy.
    int attachment = -1;
    static constexpr int attachmentDescriptor = 3;

    // Adds our own XDG_* folders and the addresses of the display, the session bus and the sound server.
    Command& grantDesktop();
};

// A running child in a process group of its own. A child ended by a signal has the status 128 + that signal.
// Destroying a child that still runs kills its group and reaps it; `retire` and `detach` are the gentler ends.
// Everything but `onExit` may be called from any thread.
class ChildProcess {
public:
    // The error is an errno value.
    static std::expected<ChildProcess, int> launch(const Command& command);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    // Our blocking ends of the pipes that the command asked for; move them out as needed.
    FileDescriptor input;
    FileDescriptor output;
    FileDescriptor errors;

    pid_t pid() const;
    bool isRunning() const { return !wait(0s); }
    // The exit status, or none when the child still runs after the time-out.
    std::optional<int> wait(Seconds timeout) const;
    // Calls back once on the main thread, unless this object is gone by then.
    void onExit(std::function<void(int status)> callback);

    // SIGTERM to the child; SIGKILL to its whole group.
    void terminate() const;
    void kill() const;

    // Closes our pipe ends and returns at once. In the background the child is given `grace` to exit, then asked to
    // terminate, then killed, and reaped.
    void retire(Seconds grace = 0s) &&;
    // Lets the child run on, even past our own exit.
    void detach() &&;

    // Ends what is left of the children as the process itself ends: a retired child is given what is left of a few
    // seconds' grace, and then every child that still runs and was not detached is killed with its group, as its
    // owner would have done. The owners and their threads end with the process without a word, so nothing else would.
    static void endAll();

private:
    struct Handle;
    explicit ChildProcess(std::shared_ptr<Handle> handle);
    void closePipes();

    std::shared_ptr<Handle> handle_;
    std::unique_ptr<DescriptorWatch> exitWatch_;
};

struct RunLimits {
    Seconds timeout;
    qsizetype maxOutputBytes = 1 << 20;
    // Written to the child's standard input, which is then closed.
    std::optional<QByteArray> input;
    // Asked some twenty times a second, on the calling thread.
    std::function<bool()> isCancelled;
};

struct RunResult {
    int status = 0;
    QByteArray output;
};

enum class RunFailure { notLaunched, timedOut, tooMuchOutput, cancelled };

// Runs a child to its end and collects its standard output (unless the command inherits ours), blocking for at most
// the time-out and a moment's grace. Whatever the outcome, neither the child nor its group is left running.
std::expected<RunResult, RunFailure> runBounded(Command command, const RunLimits& limits);

} // namespace sollerin
