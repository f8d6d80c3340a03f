/*
 * Forks the driver off into a session of its own, while the parent waits on a pipe and turns the
 * outcome into its exit code.
 */
#include "runtime/audio_driver/DriverService.h"

#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

using namespace sollerin;

namespace {

bool leaveSession()
{
    const FileDescriptor nothing(open("/dev/null", O_RDWR | O_CLOEXEC));
    // setsid fails for the leader of a process group, which a freshly forked child is not.
    return setsid() >= 0 && chdir("/") == 0 && dup2(nothing.get(), STDIN_FILENO) >= 0 &&
           dup2(nothing.get(), STDOUT_FILENO) >= 0 && dup2(nothing.get(), STDERR_FILENO) >= 0;
}

} // namespace

// Leaves the driver running in the background, and exits with 0 once its devices are published.
int main(int argumentCount, char**)
{
    if (argumentCount > 1)
        return EX_USAGE;

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return EX_OSERR;
    FileDescriptor awaited(ends[0]);
    FileDescriptor ready(ends[1]);
    if (fork() != 0) {
        // With the parent's own write end closed, the read below ends without a byte if the child
        // exits early or the fork failed.
        ready.close();
        return readExactly(awaited.get(), 1) ? EX_OK : EX_UNAVAILABLE;
    }

    const auto service = leaveSession() ? DriverService::create() : nullptr;
    if (!service)
        return EX_UNAVAILABLE;
    writeAll(ready.get(), "R");
    service->run();
    return EX_OK;
}
