/*
 * Tests a small event log that is kept as one JSON file in a folder of its own. Commands go in
 * through dispatch, events through record, and the tests then compare the file byte for byte or
 * read the entries back. The clock is a variable of the fixture, so ages are exact. Much of the
 * rest concerns distrust: once the file, its folder or its lock is not as the log expects, the log
 * reports itself unavailable and must leave the file as it is.
 */
#include "Sollerin/consent/Diagnostics.h"

#include "Sollerin/audio/DeviceLoss.h"
#include "platform/core/PrivateFiles.h"
#include "tests/support/main/Testing.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs right after each rename of this program, where another process of the user could act between the log's rename
// and its next look at the file.
std::function<void(const QString& path)> afterRename;

} // namespace

// Takes the place of the C library's rename for the whole program, so a test can act in the
// instant after a file has been moved into place.
extern "C" int rename(const char* from, const char* to) noexcept
{
    // RTLD_NEXT finds the next definition after this one, the library's own; looking it up by
    // plain name could return this function and recurse without end.
    static const auto renameFile = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    const int result = renameFile(from, to);
    // A failed rename moved nothing, so the hook is skipped.
    if (result == 0 && afterRename)
        afterRename(QFile::decodeName(to));
    return result;
}

namespace sollerin {
namespace {

using enum Diagnostics::Event;

// Holds one log over a temporary folder and a clock counted in seconds. Tests move the clock by
// changing the number and simulate a new program run with restart.
class DiagnosticsTest : public testing::Test {
protected:
    // Ends the running log before another opens the same folder, so the two never overlap.
    // References returned earlier are invalid afterwards.
    Diagnostics& restart()
    {
        log.reset();
        return log.emplace(Diagnostics::Options{folder, [this] { return now.load(); }, 7});
    }

    Json entries() { return log->dispatch({{"action", "read"}, {"limit", 40}})["entries"]; }
    Json status() { return log->dispatch({{"action", "status"}}); }
    // A missing or unreadable file reads as empty, so a comparison fails plainly instead of
    // throwing.
    QByteArray contents() const { return readFile(file, 1 << 20).value_or(""); }

    const QTemporaryDir parent;
    const QString folder = parent.filePath("log");
    const QString file = folder + "/events-v1.json";
    // Atomic, so the log may call its clock from any thread while a test moves the time.
    std::atomic<std::int64_t> now = 1000;
    // Declared last and so destroyed first, while the clock and the folder that it uses still
    // exist.
    std::optional<Diagnostics> log;
};

TEST_F(DiagnosticsTest, WritesItsFixedFormatAndNoticesAnUnexpectedExit)
{
    restart();
    EXPECT_EQ(contents(),
              R"({"enabled":true,"revision":1,"entries":[{"at":1000,"build":7,"event":"open","source":"none",)"
              R"("reason":"none","elapsed":0,"delayMS":0,"verificationMS":0}]})");

    log->record(heartbeat, Diagnostics::Source::virtualDevices, Diagnostics::Reason::none, 9000,
                {{"maximumScheduleDelayMS", 25'000}, {"maximumVerificationMS", 1.5}});
    // The events have to be on disk before the restart, since the next log knows only what the
    // file says.
    log->flush();
    restart();
    const Json all = entries();
    // Open, heartbeat, the added interruption and the entry of the new start. The delay of 25,000
    // is capped at 10,000, and 1.5 is not a whole number, so it becomes 0.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1]["delayMS"], 10'000);
    EXPECT_EQ(all[1]["verificationMS"], 0);
    // The interruption is built from the last entry before the exit and keeps its time, build and
    // source.
    EXPECT_EQ(
        all[2],
        merged(all[1], {{"event", "interrupted"}, {"reason", "unexpected_exit"}, {"elapsed", 7200}, {"delayMS", 0}}));
}

TEST_F(DiagnosticsTest, KeepsAWeekAndAtMostItsCapacity)
{
    // The opening entry plus 256 more makes 257, one above the capacity. A week is 604,800
    // seconds: one second short of it everything is kept, and at exactly that age it is gone.
    restart();
    for (int count = 0; count < 256; ++count)
        log->record(mic);
    EXPECT_EQ(status()["stored"], 256);
    now += 604'799;
    EXPECT_EQ(status()["stored"], 256);
    now += 1;
    EXPECT_EQ(status()["stored"], 0);
}

TEST_F(DiagnosticsTest, LeavesAFileThatItCannotTrustAlone)
{
    const auto edit = [this](const char* from, const char* to) { writeTestFile(file, contents().replace(from, to)); };
    // The first three leave the text intact but change who may reach it: readable by others, an
    // open folder, a second hard link. The others stay valid JSON and break one rule of the
    // format, such as an elapsed time of 7201 where 7200 is the most.
    const std::function<void()> damages[] = {
        [&] { chmod(qPrintable(file), 0644); },
        [&] { chmod(qPrintable(folder), 0755); },
        [&] { EXPECT_EQ(link(qPrintable(file), qPrintable(folder + "/twin")), 0); },
        [&] { edit("\"open\"", "\"opened\""); },
        [&] { edit("\"revision\":1", "\"revision\":0"); },
        [&] { edit("\"elapsed\":0", "\"elapsed\":7201"); },
    };
    for (const auto& damage : damages) {
        // Every round starts from a folder that the log creates itself, so one kind of damage
        // cannot hide the next.
        QDir(folder).removeRecursively();
        restart();
        damage();
        const auto damaged = contents();
        log->record(stop);
        EXPECT_EQ(status()["available"], false);
        // A fresh log must refuse as well, even with the right revision, because clearing would
        // overwrite the evidence.
        EXPECT_EQ(restart().dispatch({{"action", "clear"}, {"revision", 1}})["error"], "unavailable");
        EXPECT_EQ(contents(), damaged);
    }
}

TEST_F(DiagnosticsTest, AFileChangedRightAfterItsRenameIsNotTrusted)
{
    const std::function<void(const QString&)> damages[] = {
        [](const QString& path) { chmod(qPrintable(path), 0644); },
        [](const QString& path) { EXPECT_EQ(link(qPrintable(path), qPrintable(path + ".twin")), 0); },
        [](const QString& path) {
            // renameat does not pass through the replacement above, so moving the file does not
            // call the hook again. The link then leads to the very same content under the expected
            // name.
            EXPECT_EQ(::renameat(AT_FDCWD, qPrintable(path), AT_FDCWD, qPrintable(path + ".moved")), 0);
            EXPECT_EQ(symlink(qPrintable(path + ".moved"), qPrintable(path)), 0);
        },
    };
    for (const auto& damage : damages) {
        QDir(folder).removeRecursively();
        restart();
        // Installed only after the log has opened, so the clear below is the first write it meets.
        // Renames to other paths are ignored.
        afterRename = [&](const QString& path) {
            if (path == file)
                damage(path);
        };
        EXPECT_EQ(log->dispatch({{"action", "clear"}, {"revision", 1}})["error"], "unavailable");
        // The hook refers to this round's damage, so it must be gone before the round ends.
        afterRename = nullptr;
        const auto damaged = contents();
        log->record(stop);
        EXPECT_EQ(status()["available"], false);
        EXPECT_EQ(contents(), damaged);
    }
}

TEST_F(DiagnosticsTest, ALogThatAnotherProcessIsWritingStaysUnavailable)
{
    restart();
    const auto written = contents();
    // Such a lock belongs to the open file description, so a second descriptor in this process
    // blocks the log just as another process would. Getting it without waiting also shows that an
    // idle log holds no lock.
    const FileDescriptor folderLock(::open(qPrintable(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(flock(folderLock.get(), LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(restart().dispatch({{"action", "status"}})["available"], false);
    EXPECT_EQ(contents(), written);
}

TEST_F(DiagnosticsTest, RefusesMalformedCommandsAndStaysOffOnceDisabled)
{
    restart();
    // Extra members, a limit above 40 and unknown actions are invalid. For clear, the revision is
    // judged first, so a wrong one gives stale even with an extra member, and true does not pass
    // for 1.
    const std::pair<Json, const char*> refused[] = {
        {{{"action", "status"}, {"limit", 5}}, "invalid"},
        {{{"action", "read"}, {"limit", 41}}, "invalid"},
        {{{"action", "read"}, {"limit", true}}, "invalid"},
        {{{"action", "flush"}}, "invalid"},
        {{{"action", "clear"}, {"revision", true}}, "stale"},
        {{{"action", "clear"}, {"revision", 2}, {"more", 1}}, "stale"},
        {{{"action", "configure"}, {"revision", 1}, {"enabled", 0}}, "invalid"},
    };
    for (const auto& [request, error] : refused)
        EXPECT_EQ(log->dispatch(request)["error"], error) << request;

    // Still revision 1, since the refusals changed nothing; 1.0 counts as the same number. Turning
    // the log off also empties it, and the next run keeps it off and records nothing.
    EXPECT_EQ(log->dispatch({{"action", "configure"}, {"revision", 1.0}, {"enabled", false}})["revision"], 2);
    restart().record(start);
    log->flush();
    EXPECT_EQ(contents(), R"({"enabled":false,"revision":2,"entries":[]})");
}

TEST(DiagnosticsReason, SomeDeviceLossesOutrankTheEndReason)
{
    using Reason = Diagnostics::Reason;
    // A changed route replaces the reason given in words, while an overflow leaves the ending by
    // limit as closed. Words are matched exactly, so the capitals make the last one other.
    EXPECT_EQ(Diagnostics::terminal("stop"), Reason::withdrawn);
    EXPECT_EQ(Diagnostics::terminal("stop", DeviceLoss::routeChanged), Reason::route);
    EXPECT_EQ(Diagnostics::terminal("limit", DeviceLoss::streamOverflow), Reason::closed);
    EXPECT_EQ(Diagnostics::terminal("ROUTE_LOST"), Reason::other);
}

} // namespace
} // namespace sollerin
