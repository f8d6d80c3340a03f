/*
 * Runs commands with and without the sandbox and compares what they reach, then checks that ending
 * the sandbox leaves nothing running in it.
 */
#include "platform/core/Folders.h"
#include "platform/system/Sandbox.h"
#include "tests/support/main/Testing.h"

#include <arpa/inet.h>

using namespace sollerin;

TEST(Sandbox, CutsOffWhatAPlainChildReaches)
{
    const FileDescriptor listener(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(4711), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.get(), 4), 0);
    writeTestFile(folders::home() + "/.ssh/key", "secret");

    const auto bash = [](const QString& script) {
        return Command{"/bin/bash", {"-c", script}, {{"PATH", "/usr/bin"}, {"HOME", folders::home()}}}.grantDesktop();
    };
    // A harmless command must work inside first; otherwise the failures below could mean only that
    // the sandbox does not start.
    ASSERT_EQ(runBounded(sandboxed(bash("ls ~")), {60s})->status, 0);
    for (const char* script : {": </dev/tcp/127.0.0.1/4711", "pw-cli info 0", "cat ~/.ssh/key", "touch ~/note"}) {
        // The plain run has to succeed, or the failure inside would say nothing about the sandbox.
        EXPECT_EQ(runBounded(bash(script), {60s})->status, 0) << script;
        EXPECT_NE(runBounded(sandboxed(bash(script)), {60s})->status, 0) << script;
    }
}

TEST(Sandbox, EndingTheChildEndsWhatRunsInside)
{
    // The shell ignores TERM and sleep inherits that, so passing the signal on would not end them.
    // Reading "up" shows that the trap is set.
    Command command = sandboxed({"/bin/sh", {"-c", "trap '' TERM; echo up; /bin/sleep 600"}});
    command.output = Command::Stream::pipe;
    auto child = ChildProcess::launch(command);
    ASSERT_EQ(readExactly(child->output.get(), 3, Deadline(60s)), "up\n");
    child->terminate();
    // The pipe ends only when its last writer is gone, so an empty read covers sleep as well as
    // the shell.
    EXPECT_EQ(readToEnd(child->output.get(), 1, Deadline(60s)), QByteArray());
}
