/*
 * Checks how private files and the settings built on them behave when paths are wrong, data is
 * damaged, or several writers meet. Each test works in its own temporary folder and inspects the
 * files themselves besides the returned values. Defaults writes a hidden copy and renames it into
 * place under a lock file, and the later tests look at that copy while a writer is stopped, killed
 * or kept waiting. The order of steps matters there: the state on disk is prepared first, and the
 * next write has to clear it up.
 */
#include "platform/core/Defaults.h"
#include "platform/core/PrivateFiles.h"
#include "tests/support/main/Testing.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sollerin;

TEST(PrivateFiles, RefusesLinksWideModesAndOversize)
{
    const QTemporaryDir folder;
    const QString file = folder.filePath("a/b/secret");
    ASSERT_TRUE(makePrivateFolder(folder.filePath("a/b")));
    ASSERT_TRUE(writePrivateFile(file, "hello"));
    // The limit is inclusive: five bytes pass at 5 and fail at 4.
    EXPECT_EQ(readPrivateFile(file, 5).value(), "hello");
    EXPECT_EQ(readPrivateFile(file, 4).error(), FileError::tooLarge);
    EXPECT_EQ(readPrivateFile(file + "x", 5).error(), FileError::missing);

    QFile::link(file, file + ".link");
    EXPECT_EQ(readPrivateFile(file + ".link", 5).error(), FileError::unsafe);
    // Here the link is a folder on the way, not the file itself, so checking the last part of the
    // path alone would miss it.
    QFile::link(folder.filePath("a"), folder.filePath("through"));
    EXPECT_EQ(writePrivateFile(folder.filePath("through/b/secret"), "x").error(), FileError::unsafe);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(readPrivateFile(file, 5).error(), FileError::unsafe);
}

TEST(PrivateFiles, ALockHasOneHolder)
{
    const QTemporaryDir folder;
    auto first = lockPrivateFile(folder.filePath("lock"));
    EXPECT_EQ(lockPrivateFile(folder.filePath("lock")).error(), FileError::locked);
    // Closing the file is what gives up the lock, so the next attempt succeeds although the first
    // object still exists.
    first->close();
    EXPECT_TRUE(lockPrivateFile(folder.filePath("lock")));
}

TEST(Defaults, KeepsTypesAndAnotherWritersChanges)
{
    const QTemporaryDir folder;
    Defaults one(folder.filePath("defaults.json"));
    // Both objects exist before the first write. Each set must therefore take in what the other
    // has stored since, or "bytes" would be lost with the third write.
    Defaults other(folder.filePath("defaults.json"));
    ASSERT_TRUE(one.set("real", 3.0));
    // The length is given because the text would otherwise end at its zero byte.
    ASSERT_TRUE(other.setBytes("bytes", QByteArray("\0\xff", 2)));
    // A dictionary may use the key "bytes" itself and must not be mistaken for stored binary data.
    ASSERT_TRUE(one.set("dictionary", {{"bytes", "plain text"}}));

    const Defaults later(folder.filePath("defaults.json"));
    EXPECT_EQ(later.real("real"), 3.0);
    // 3.0 was stored as a real number and must not turn into an integer on the way through JSON.
    EXPECT_FALSE(later.integer("real"));
    EXPECT_EQ(later.bytes("bytes"), QByteArray("\0\xff", 2));
    EXPECT_EQ(textAt(*later.dictionary("dictionary"), "bytes"), "plain text");
}

TEST(Defaults, KeepsADamagedFileAside)
{
    const QTemporaryDir folder;
    writeTestFile(folder.filePath("defaults.json"), R"({"dictionary": {"name": "Div)");
    Defaults defaults(folder.filePath("defaults.json"));
    EXPECT_FALSE(defaults.contains("name"));
    EXPECT_TRUE(defaults.set("name", "new"));

    const QStringList kept = QDir(folder.path()).entryList({"*.damaged-*"});
    ASSERT_EQ(kept.size(), 1);
    // The set aside file holds the old content up to where it broke off, so a user's data can
    // still be recovered.
    EXPECT_TRUE(readFile(folder.filePath(kept.first()), 100)->endsWith("Div"));
}

namespace {

QStringList copiesIn(const QTemporaryDir& folder)
{
    // The copies begin with a dot, and QDir leaves such names out unless Hidden is asked for.
    return QDir(folder.path()).entryList({".*.tmp"}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(Defaults, AWriterKilledInTheMiddleOfAWriteLosesNothingAndLeavesNothingBehind)
{
    // Four megabytes keep the writer busy long enough for its copy to be seen.
    constexpr qsizetype length = 4 << 20;
    const QTemporaryDir folder;
    const QString path = folder.filePath("defaults.json");
    ASSERT_TRUE(Defaults(path).set("text", std::string(length, 'a')));

    const pid_t writer = fork();
    if (writer == 0) {
        Defaults defaults(path);
        // The child never leaves this loop, so it can't go on to run the rest of the test. It ends
        // only by the signal below.
        for (int round = 0;; ++round)
            defaults.set("text", std::string(length, round % 2 == 0 ? 'b' : 'c'));
    }
    // Stopped while its copy is there, the writer is between making the copy and renaming it into place.
    bool caught = false;
    while (!caught && waitUntil([&] { return !copiesIn(folder).isEmpty(); })) {
        kill(writer, SIGSTOP);
        // The signal takes effect a little later. Only after this wait is the writer known to
        // stand still, and the second look at the folder can be relied on.
        waitpid(writer, nullptr, WUNTRACED);
        caught = !copiesIn(folder).isEmpty();
        // The copy was renamed between the sighting and the stop, so the writer runs on for
        // another try. If no copy shows up in time, the outer wait fails and ends the loop.
        if (!caught)
            kill(writer, SIGCONT);
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // Checked only after the writer is killed and reaped, so a failure leaves no process behind.
    ASSERT_TRUE(caught);

    Defaults after(path);
    const auto text = after.text("text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), length);
    // Each value repeats a single letter, so whichever round was last completed, a mixture of two
    // would lower this count.
    EXPECT_EQ(text->count(text->front()), length);
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.damaged-*"}).isEmpty());

    ASSERT_TRUE(after.set("later", true));
    EXPECT_THAT(copiesIn(folder), testing::IsEmpty());
}

TEST(Defaults, KeepsTheCopiesOfRunningWritersAndOfOtherFiles)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("defaults.json");
    ASSERT_TRUE(makePrivateFolder(folder.path()));
    // None of these is a copy of defaults.json, though each comes close: one has no UUID, one
    // belongs to other.json, one to defaults.json.json.
    const QStringList others = {".defaults.json.notes.tmp", ".other.json.2F1C6A0E-4B7D-4C39-9F0A-6D2E8B1C3A57.tmp",
                                ".defaults.json.json.2F1C6A0E-4B7D-4C39-9F0A-6D2E8B1C3A57.tmp"};
    const QString running = ".defaults.json.8C0D2F4A-1E3B-4A5C-9D7E-0F1A2B3C4D5E.tmp";
    for (const auto& name : others + QStringList{running})
        writeTestFile(folder.filePath(name), "x");

    {
        const auto held = lockPrivateFile(path + ".lock");
        ASSERT_TRUE(held);
        // Without the lock the write fails, and it must not remove the matching copy, whose writer
        // may still be at work.
        EXPECT_FALSE(Defaults(path).set("name", "while another writes"));
        EXPECT_EQ(copiesIn(folder).size(), others.size() + 1);
    }
    // The lock ended with the scope above, so the matching copy is now an orphan and goes, while
    // the other three stay.
    ASSERT_TRUE(Defaults(path).set("name", "after it died"));
    EXPECT_THAT(copiesIn(folder), testing::UnorderedElementsAreArray(others));
}
