/*
 * Rewrites a command so that bubblewrap runs it without network, with its own process and IPC
 * namespaces and without capabilities. The file system is laid out by mounts in a fixed order: the
 * whole root, empty /tmp and /run, the paths the command needs from those two, the read-only
 * folders and last the hidden ones.
 */
#include "platform/system/Sandbox.h"

#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"

#include <QFileInfo>
#include <unistd.h>

namespace sollerin {
namespace {

// Sockets in the file system survive a network unshare, so the folders that hold the session's are hidden as well.
QStringList hiddenFolders()
{
    const QString home = folders::home();
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"),
            "/tmp/.X11-unix",
            folders::privateRuntime(),
            home + "/.ssh",
            home + "/.gnupg",
            home + "/.codex",
            home + "/.claude",
            home + "/.thunderbird",
            home + "/Mail",
            folders::configuration() + "/sollerin",
            folders::applicationSupport() + "/keyrings",
            folders::applicationSupport() + "/evolution"};
}

// What the child must still reach when it lies in /tmp or /run, which it gets empty.
QStringList neededPaths(const Command& command)
{
    return QStringList{Bundle::main().path(), folders::home(), command.executable, command.directory} +
           command.arguments;
}

} // namespace

Command sandboxed(Command command, const SandboxProfile& profile)
{
    // Decides for the root and for the paths bound again below whether the child can write to
    // them.
    const QString bind = profile.allowsWrites ? "--bind" : "--ro-bind";
    // Bubblewrap carries out mounts in the order given, and a later one covers an earlier one, so
    // the root must come before everything that changes a part of it.
    QStringList arguments = {"--unshare-user",
                             "--unshare-net",
                             "--unshare-pid",
                             "--unshare-ipc",
                             "--die-with-parent",
                             "--cap-drop",
                             "ALL",
                             bind,
                             "/",
                             "/",
                             "--dev",
                             "/dev",
                             "--proc",
                             "/proc",
                             "--tmpfs",
                             "/tmp",
                             "--tmpfs",
                             "/run"};
    for (const QString& path : neededPaths(command)) {
        // Links are resolved first: where /var/run points to /run, "/var/run/x" is found as
        // "/run/x". Relative paths, plain options and missing files are skipped, and /tmp itself
        // does not match, so it stays empty.
        if (const QString real = path.startsWith('/') ? QFileInfo(path).canonicalFilePath() : QString();
            real.startsWith("/tmp/") || real.startsWith("/run/"))
            arguments << bind << real << real;
    }
    // A folder that does not exist is passed over instead of stopping the launch.
    for (const QString& folder : profile.readOnly)
        arguments << "--ro-bind-try" << folder << folder;
    // These come last so that they cover what the binds above have shown. Entries that are not
    // folders here, such as an unset runtime directory, are left out.
    for (const QString& folder : hiddenFolders()) {
        if (const QFileInfo info(folder); info.isDir())
            arguments << "--tmpfs" << info.canonicalFilePath();
    }
    // The old folder may be missing or read-only in the sandbox, while its own /tmp is empty and
    // writable.
    if (const auto temporary = command.environment.find("TMPDIR"); temporary != command.environment.end())
        temporary->second = "/tmp";

    // Must run before the executable is replaced. The "--" ends bubblewrap's options, so the
    // command's own are not read as such: "git status" becomes "bwrap ... -- git status".
    command.arguments = arguments << "--" << command.executable << command.arguments;
    command.executable = "/usr/bin/bwrap";
    return command;
}

} // namespace sollerin
