/*
 * Runs real processes and sockets to show how identity is told. A copied program is enrolled for a
 * role, launched and read as a process, and the checks then vary one thing at a time: path,
 * content, role or start time. The record of enrolments is a file on disk, and damage to it closes
 * both looking up and enrolling. The last case separates who opened a socket from who wrote into
 * it.
 */
#include "platform/security/Enrolment.h"

#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"
#include "tests/support/main/Testing.h"

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace sollerin {
namespace {

TEST(Enrolment, VouchesForOnePathAndDigestInOneRole)
{
    const QTemporaryDir folder;
    const auto program = folder.filePath("client");
    QFile::copy("/bin/sleep", program);
    // Enrolling through the link must record the file behind it: the checks below name only the
    // target, and unenrol() with the target's path finds one entry.
    QFile::link(program, folder.filePath("link"));
    auto child = ChildProcess::launch({.executable = program, .arguments = {"600"}});
    const auto process = *ProcessReading::of(child->pid());
    EXPECT_FALSE(isEnrolled(process, ProgramRole::zoom));

    ASSERT_TRUE(enrol(ProgramRole::zoom, folder.filePath("link")));
    EXPECT_TRUE(isEnrolled(process, ProgramRole::zoom));
    EXPECT_FALSE(isEnrolled(process, ProgramRole::codex));
    EXPECT_FALSE(isEnrolled("/bin/sleep", ProgramRole::zoom));
    EXPECT_EQ(processesOfRole(ProgramRole::zoom), std::vector{process});

    // Removing before copying leaves the running process on its old file while the path gets new
    // bytes. Asking by path then meets the new content and fails; asking by process still finds
    // the enrolled program.
    QFile::remove(program);
    QFile::copy("/bin/true", program);
    EXPECT_FALSE(isEnrolled(program, ProgramRole::zoom));
    EXPECT_TRUE(isEnrolled(process, ProgramRole::zoom)) << "the enrolled program is still the one that runs";

    EXPECT_EQ(unenrol(ProgramRole::zoom, program), 1);
    EXPECT_FALSE(isEnrolled(process, ProgramRole::zoom));
    child->kill();
    EXPECT_TRUE(waitUntil([&] { return !process.current(); }));
}

TEST(Enrolment, VouchesOnlyForTheLaunchThatWasRead)
{
    const QTemporaryDir folder;
    const auto program = folder.filePath("client");
    QFile::copy("/bin/sleep", program);
    ASSERT_TRUE(enrol(ProgramRole::zoom, program));
    auto child = ChildProcess::launch({.executable = program, .arguments = {"600"}});
    const auto process = *ProcessReading::of(child->pid());
    ASSERT_TRUE(isEnrolled(process, ProgramRole::zoom));

    // Another launch under the same process id runs the same program: only a second look at the launch tells them
    // apart.
    auto laterSecond = process;
    // Seconds and microseconds are moved one at a time, so a comparison that left out either would
    // be caught.
    laterSecond.seconds += 1;
    auto laterMicrosecond = process;
    laterMicrosecond.micros += 1;
    for (const auto& later : {laterSecond, laterMicrosecond})
        EXPECT_FALSE(isEnrolled(later, ProgramRole::zoom)) << later.seconds << "." << later.micros;
    child->kill();
    EXPECT_TRUE(waitUntil([&] { return !isEnrolled(process, ProgramRole::zoom); })) << "a launch that has ended";
}

TEST(Enrolment, RefusesScriptsAndARecordThatOthersCouldWrite)
{
    const QTemporaryDir folder;
    writeTestScript(folder.filePath("script"), "true");
    EXPECT_FALSE(enrol(ProgramRole::claude, folder.filePath("script")));
    EXPECT_FALSE(enrol(ProgramRole::claude, folder.filePath("missing")));

    const auto record = folders::configuration() + "/sollerin/trusted-programs.json";
    const std::function<void()> damages[] = {
        [&] { QFile::setPermissions(record, QFile::permissions(record) | QFile::WriteOther); },
        [&] { writeTestFile(record, "[{\"role\": \"node\"}]"); },
    };
    for (const auto& damage : damages) {
        ASSERT_TRUE(enrol(ProgramRole::node, "/bin/true"));
        damage();
        // The damaged bytes are kept to show that a refused enrol() leaves the record as it found
        // it and does not write a fresh one over it.
        const auto damaged = readFile(record, 1 << 20);
        EXPECT_FALSE(isEnrolled("/bin/true", ProgramRole::node));
        EXPECT_THAT(readEnrolledPrograms().error().toStdString(), testing::HasSubstr("is damaged or not private"));
        EXPECT_FALSE(enrol(ProgramRole::node, "/bin/true"));
        EXPECT_EQ(readFile(record, 1 << 20), damaged);
        // Without this the next round could not enrol, since a damaged record refuses additions.
        QFile::remove(record);
    }
}

TEST(SocketPeer, TellsTheConnectorFromTheWriter)
{
    const QTemporaryDir folder;
    const auto listener = listenAt(folder.filePath("socket"), SocketKind::stream);
    ASSERT_TRUE(reportSenders(listener->get()));
    const auto client = connectTo(folder.filePath("socket"), SocketKind::stream);
    const pid_t writer = fork();
    // The child inherits the connected descriptor, so the byte comes from a process that never
    // called connect. Waiting for it puts the byte in the queue before the connection is accepted.
    if (writer == 0)
        _exit(write(client->get(), "x", 1) != 1);
    waitpid(writer, nullptr, 0);

    const auto connection = acceptFrom(listener->get());
    EXPECT_EQ(peerOfSocket(connection.get()), ProcessReading::of(getpid()));
    char byte = 0;
    EXPECT_EQ(receiveWithSender(connection.get(), {&byte, 1}).sender, writer);
}

} // namespace
} // namespace sollerin
