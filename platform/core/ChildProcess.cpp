/*
 * Launches child processes with posix_spawn and sees each one to its end. `launch` has a Spawner
 * gather the pipes and the steps that the child takes before exec, then wraps the process id in a
 * shared Handle. Every wait goes through the Handle, which only peeks at the exit status, so it
 * can be asked again; the child is reaped in the Handle's destructor. `retire` and `detach` move
 * the Handle into a background task, while `runBounded` drives a child through its pipes until it
 * exits or breaks a limit. Handles also stand in a locked registry, which `endAll` goes through as
 * the process ends.
 */
#include "platform/core/ChildProcess.h"

#include "platform/core/Pipes.h"
#include "platform/core/SerialQueue.h"

#include <QFile>
#include <QProcessEnvironment>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sollerin {
namespace {

// The time between SIGTERM and SIGKILL for a retired child.
constexpr auto retireGrace = 1s;
// The longest grace that a retired child is given, and the wait that asks for it.
constexpr auto lastGrace = 5s;
constexpr auto boundedRunGrace = 100ms;
// The longest sleep of one round in `supervise`, and so the longest that a cancellation goes
// unseen while the child is quiet.
constexpr int cancelPollMilliseconds = 50;

// A list of C strings, as exec wants it.
class StringArray {
public:
    void append(const QString& text) { strings_.append(QFile::encodeName(text)); }

    // Call this once, after the last `append`: the pointers lead into the strings held here and
    // end with them. The closing null pointer is how exec finds the end of the list.
    char* const* pointers()
    {
        for (QByteArray& string : strings_)
            pointers_.push_back(string.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    QByteArrayList strings_;
    std::vector<char*> pointers_;
};

// The set-up of one posix_spawn call.
class Spawner {
public:
    Spawner()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        // Ignored and blocked signals survive exec. Since this process ignores SIGPIPE, a child
        // without these two settings would ignore it too.
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes_, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes_, &signals);
        // The mask and the defaults above count only with their flags. SETSID makes the child the
        // leader of a new session and group, whose id is the child's own process id.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    }

    ~Spawner()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }

    // Returns our end of the pipe, if the stream is one.
    FileDescriptor connect(int target, Command::Stream stream)
    {
        if (stream == Command::Stream::null)
            posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_RDWR, 0);
        if (stream != Command::Stream::pipe)
            return {};

        int ends[2];
        // Close-on-exec keeps both ends out of children spawned elsewhere; a stray copy of a write
        // end would hold back the end of input. The dup2 copy made in the child does not carry the
        // flag.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            // Kept for `spawn` to report, so that `launch` can connect all three streams before it
            // checks.
            error_ = errno;
            return {};
        }
        // The first end of a pipe reads and the second writes. For standard input the child takes
        // end 0 and we keep end 1; for the outputs it is the other way round.
        const int childEnd = target == STDIN_FILENO ? 0 : 1;
        // Must stay open until the spawn has happened, and closes with this object. If we kept a
        // write end, our reader would never see the end of the child's output.
        childEnds_.emplace_back(ends[childEnd]);
        posix_spawn_file_actions_adddup2(&actions_, ends[childEnd], target);
        return FileDescriptor(ends[1 - childEnd]);
    }

    std::expected<pid_t, int> spawn(const Command& command)
    {
        if (error_ != 0)
            return std::unexpected(error_);
        const bool attaches = command.attachment >= 0;
        if (attaches)
            posix_spawn_file_actions_adddup2(&actions_, command.attachment, Command::attachmentDescriptor);
        // The child runs these actions in the order they were added, so this one follows each dup2
        // whose source it closes. It closes from 4 up with an attachment, otherwise from 3 up.
        posix_spawn_file_actions_addclosefrom_np(&actions_, Command::attachmentDescriptor + (attaches ? 1 : 0));
        if (!command.directory.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions_, QFile::encodeName(command.directory));

        StringArray arguments;
        arguments.append(command.executable);
        for (const QString& argument : command.arguments)
            arguments.append(argument);
        StringArray environment;
        for (const auto& [name, value] : command.environment)
            environment.append(name + '=' + value);

        // A child that dies with its parent really dies with the thread that made it, so one lasting thread makes all.
        static auto& queue = *new SerialQueue("spawner");
        pid_t pid = 0;
        // The error is the return value, not errno. The path is not looked up in PATH, and a
        // relative one counts from the new directory, because exec comes after the change of
        // directory.
        const int error = queue.sync([&] {
            return posix_spawn(&pid, QFile::encodeName(command.executable), &actions_, &attributes_,
                               arguments.pointers(), environment.pointers());
        });
        if (error != 0)
            return std::unexpected(error);
        return pid;
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    std::vector<FileDescriptor> childEnds_;
    int error_ = 0;
};

// Writes what the pipe takes now, and closes it when all is written or the child has stopped reading.
void feed(FileDescriptor& pipe, QByteArrayView& rest)
{
    // An empty rest writes nothing and closes the pipe below, which gives the child an empty
    // input.
    const ssize_t count = write(pipe.get(), rest.data(), static_cast<std::size_t>(rest.size()));
    if (count > 0)
        rest = rest.sliced(count);
    // A full pipe (EAGAIN) or an interruption leaves the rest for the next round. A reader that
    // has gone shows as EPIPE, provided that SIGPIPE is ignored.
    if (rest.isEmpty() || (count < 0 && errno != EAGAIN && errno != EINTR))
        pipe.close();
}

// On failure the output so far is dropped and the child may still be running; ending it is left to
// the caller.
std::expected<RunResult, RunFailure> supervise(ChildProcess& child, const RunLimits& limits)
{
    const Deadline deadline(limits.timeout);
    QByteArrayView unwritten = limits.input ? QByteArrayView(*limits.input) : QByteArrayView();
    RunResult result;
    while (true) {
        if (limits.isCancelled && limits.isCancelled())
            return std::unexpected(RunFailure::cancelled);
        const int wait = std::min(deadline.remainingMilliseconds(), cancelPollMilliseconds);
        // Each round sleeps in one place only: in `poll` while a pipe is open, otherwise in the
        // wait for the exit. The status is taken before the poll, so an empty pipe seen after an
        // exit really holds nothing more from the child.
        const bool pipesOpen = child.input || child.output;
        // Once the child has exited, whatever it wrote is already in the pipe; a descendant that holds on is ignored.
        const auto status = child.wait(std::chrono::milliseconds(pipesOpen ? 0 : wait));

        // A closed pipe has the descriptor -1, which poll skips with no events, so both entries
        // can stay in place.
        pollfd pipes[] = {{child.input.get(), POLLOUT, 0}, {child.output.get(), POLLIN, 0}};
        poll(pipes, 2, status || !pipesOpen ? 0 : wait);
        if (pipes[0].revents != 0)
            feed(child.input, unwritten);
        // A hang-up counts as an event too. The read then gives an empty block and the pipe is
        // closed, which lets a later round reach the branch that returns the result.
        if (pipes[1].revents != 0) {
            const QByteArray block = readSome(child.output.get()).value_or(QByteArray());
            if (block.isEmpty())
                child.output.close();
            if (result.output.append(block).size() > limits.maxOutputBytes)
                return std::unexpected(RunFailure::tooMuchOutput);
        } else if (status) {
            result.status = *status;
            return result;
        }
        // A child that has exited is past the time-out; what remains is to drain its output.
        if (!status && deadline.hasPassed())
            return std::unexpected(RunFailure::timedOut);
    }
}

} // namespace

Command& Command::grantDesktop()
{
    static const QStringList addresses = {
        "DISPLAY",         "XAUTHORITY",  "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PIPEWIRE_RUNTIME_DIR",
        "PIPEWIRE_REMOTE", "PULSE_SERVER"};
    const auto ours = QProcessEnvironment::systemEnvironment();
    // A variable that the command already sets keeps its value, because `try_emplace` does not
    // overwrite.
    for (const QString& name : ours.keys()) {
        if (name.startsWith("XDG_") || addresses.contains(name))
            environment.try_emplace(name, ours.value(name));
    }
    return *this;
}

// The child is reaped only when the last owner lets go. Until then its process id cannot be reused, so signalling the
// id or its group is always safe.
struct ChildProcess::Handle {
    pid_t pid;
    // A pidfd, which becomes readable when the child exits and so can be polled with a time-out.
    FileDescriptor exited;
    // Tells `endAll`, which may run on another thread, that this child has been promised time to
    // exit.
    std::atomic<bool> retired = false;

    explicit Handle(pid_t child)
        : pid(child)
        , exited(static_cast<int>(syscall(SYS_pidfd_open, child, 0)))
    {
        const std::scoped_lock lock(registryMutex());
        registry().insert(this);
    }

    ~Handle()
    {
        // Comes first, as it waits for a running `endAll` to let go of the lock before the id is
        // freed below.
        forget();
        // A child that has already exited is only reaped; whatever else lives in its group is not
        // signalled here.
        if (!wait(0s))
            killGroup();
        TEMP_FAILURE_RETRY(waitpid(pid, nullptr, 0));
    }

    // Every child that has not been reaped or let go, for `endChildren`.
    static std::mutex& registryMutex()
    {
        // Never deleted, so that background threads can still lock it while static objects are
        // being destroyed.
        static auto& mutex = *new std::mutex;
        return mutex;
    }
    static std::set<Handle*>& registry()
    {
        static auto& handles = *new std::set<Handle*>;
        return handles;
    }
    void forget()
    {
        const std::scoped_lock lock(registryMutex());
        registry().erase(this);
    }

    void killGroup() const { ::kill(-pid, SIGKILL); }

    std::optional<int> wait(Seconds timeout) const
    {
        waitUntilReadable(exited.get(), Deadline(timeout));
        siginfo_t info{};
        // WNOWAIT leaves the child unreaped, which keeps its id taken and lets later calls get the
        // same answer. With WNOHANG the call also succeeds when nothing has exited, and then
        // `si_pid` is still 0.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return std::nullopt;
        // An exit with code 3 gives 3; a death by SIGKILL, signal 9, gives 137.
        return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }
};

ChildProcess::ChildProcess(std::shared_ptr<Handle> handle)
    : handle_(std::move(handle))
{
}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // The watch goes before the descriptor that it watches.
    exitWatch_ = std::move(other.exitWatch_);
    // If this was the last owner of the former child, that child is killed and reaped here.
    handle_ = std::move(other.handle_);
    input = std::move(other.input);
    output = std::move(other.output);
    errors = std::move(other.errors);
    return *this;
}

std::expected<ChildProcess, int> ChildProcess::launch(const Command& command)
{
    Spawner spawner;
    FileDescriptor input = spawner.connect(STDIN_FILENO, command.input);
    FileDescriptor output = spawner.connect(STDOUT_FILENO, command.output);
    FileDescriptor errors = spawner.connect(STDERR_FILENO, command.errors);
    const auto pid = spawner.spawn(command);
    if (!pid)
        return std::unexpected(pid.error());

    ChildProcess child(std::make_shared<Handle>(*pid));
    // The Handle already owns the child, so this early return also kills and reaps it.
    if (!child.handle_->exited)
        return std::unexpected(errno);
    child.input = std::move(input);
    child.output = std::move(output);
    child.errors = std::move(errors);
    return child;
}

pid_t ChildProcess::pid() const
{
    return handle_ ? handle_->pid : 0;
}

std::optional<int> ChildProcess::wait(Seconds timeout) const
{
    // Without a child, as after a move or `retire`, the answer is 137, as if it had been killed,
    // so nobody waits for it.
    return handle_ ? handle_->wait(timeout) : 128 + SIGKILL;
}

void ChildProcess::onExit(std::function<void(int status)> callback)
{
    // The watch stays where it is when this object moves; `self` tells the callback where that is.
    auto self = std::make_shared<DescriptorWatch*>();
    // Needs an object that still holds its child. The bare Handle pointer holds because the watch
    // goes first, both in `closePipes` and on destruction, where members go in reverse order. A
    // pidfd stays readable after the exit, so the callback turns its watch off or it would fire
    // again and again.
    exitWatch_ = std::make_unique<DescriptorWatch>(handle_->exited.get(), DescriptorWatch::Event::readable,
                                                   [self, handle = handle_.get(), callback = std::move(callback)] {
                                                       (*self)->setEnabled(false);
                                                       notify(callback, handle->wait(0s).value_or(128 + SIGKILL));
                                                   });
    *self = exitWatch_.get();
}

void ChildProcess::terminate() const
{
    if (handle_)
        ::kill(handle_->pid, SIGTERM);
}

void ChildProcess::kill() const
{
    if (handle_)
        handle_->killGroup();
}

void ChildProcess::closePipes()
{
    // Must go before the Handle is moved away, since its callback holds a bare pointer to it.
    exitWatch_.reset();
    input.close();
    output.close();
    errors.close();
}

void ChildProcess::retire(Seconds grace) &&
{
    closePipes();
    if (!handle_)
        return;
    handle_->retired = true;
    // Without grace the request goes out here rather than waiting for the background task to
    // start.
    if (grace <= 0s)
        terminate();
    runInBackground([handle = std::move(handle_), grace] {
        if (grace > 0s && !handle->wait(grace))
            ::kill(handle->pid, SIGTERM);
        handle->wait(retireGrace);
        // Sent even if the child has exited, to end descendants left in its group. With a grace of
        // 2 s, SIGTERM comes after 2 s and this after 3 s at the latest.
        handle->killGroup();
    });
}

void ChildProcess::detach() &&
{
    closePipes();
    if (!handle_)
        return;
    // Takes the child out of reach of `endAll`; the task below is left only to reap it.
    handle_->forget();
    runInBackground([handle = std::move(handle_)] {
        while (!handle->wait(24h)) {
        }
    });
}

void ChildProcess::endAll()
{
    // Held to the end, so that no owner on another thread reaps a child and frees its id while it is signalled.
    const std::scoped_lock lock(Handle::registryMutex());
    // One deadline for all: if the first retired child takes 3 s, the others share the remaining 2
    // s.
    const Deadline deadline(lastGrace);
    for (const Handle* handle : Handle::registry()) {
        if (handle->retired)
            handle->wait(std::chrono::milliseconds(deadline.remainingMilliseconds()));
    }
    // As if every owner let go at once.
    for (const Handle* handle : Handle::registry()) {
        if (!handle->wait(0s))
            handle->killGroup();
    }
}

std::expected<RunResult, RunFailure> runBounded(Command command, const RunLimits& limits)
{
    if (limits.input)
        command.input = Command::Stream::pipe;
    // Null output becomes a pipe as well, so the result holds whatever the child prints.
    if (command.output != Command::Stream::inherited)
        command.output = Command::Stream::pipe;
    auto child = ChildProcess::launch(command);
    if (!child)
        return std::unexpected(RunFailure::notLaunched);
    if (child->input) {
        std::signal(SIGPIPE, SIG_IGN);
        // A blocking write could hang for good: the child may be stuck on its own full output
        // pipe, which is not read meanwhile.
        setNonBlocking(child->input.get());
    }

    auto result = supervise(*child, limits);
    if (!result) {
        child->terminate();
        child->wait(boundedRunGrace);
    }
    // Also after a success, for descendants that the child left behind. Its id is still held, as
    // `child` is reaped only on return.
    child->kill();
    return result;
}

} // namespace sollerin
