/*
 * Runs the launcher through its offline rehearsal and its browser fallback. The browser is a shell
 * script mounted in place of the real one, which logs its arguments and its end, so the test can
 * read what the launcher did.
 */
#include "platform/core/PrivateFiles.h"
#include "tests/support/InstalledApp.h"

using namespace sollerin;

TEST(Launcher, RehearsesAndComesBackFromTheAudioCheck)
{
    const InstalledApp app({.full = true});
    ASSERT_TRUE(app.shows("Test two scripted replies"));
    ASSERT_TRUE(app.press("Test two questions"));
    ASSERT_TRUE(app.shows("Two scripted replies passed offline.", 150s));
    ASSERT_TRUE(app.press("ChatGPT Voice…"));
    ASSERT_TRUE(app.press("Done"));
    EXPECT_TRUE(app.shows("Local preview  ·  Metal GPU"));
    saveScreenshot("launcher");
}

TEST(Launcher, OpensTheBrowserOnItsOwnProfileAndWaitsForItToClose)
{
    const QTemporaryDir folder;
    const QByteArray log = folder.filePath("log").toUtf8();
    // On TERM the script waits 0.3 seconds before it logs "closed", so a launcher that quits
    // without waiting leaves the log without that line. The short sleeps let the shell reach its
    // trap soon.
    writeTestScript(folder.filePath("bin/google-chrome"), "trap 'sleep 0.3; echo closed >>" + log +
                                                              "; exit' TERM; echo \"$@\" >" + log +
                                                              "; while sleep 0.1; do :; done");
    const auto logged = [&] { return readFile(log, 4096).value_or(QByteArray()); };

    InstalledApp app({.arguments = {"--chrome-fallback", "--prepare", "--divu-avatar"},
                      .full = true,
                      .environment = {{"DIVU_ZOOM_ROOM_ID", "123 456-789"}},
                      .folderInPlaceOf = {{folder.filePath("bin"), "/usr/local/bin"}}});
    // The spaces and dashes of the room number must be gone: "123 456-789" becomes 123456789.
    ASSERT_TRUE(waitUntil([&] { return logged().contains("/wc/123456789/join"); }));
    EXPECT_TRUE(logged().contains("Sollerin Chrome Profile"));
    saveScreenshot("launcher-chrome");

    app.process().terminate();
    EXPECT_EQ(app.process().wait(60s), 0);
    EXPECT_TRUE(logged().endsWith("closed\n"));
}
