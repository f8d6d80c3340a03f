/*
 * Follows the installed app through update, removal and branding, and judges the outcome by files,
 * processes and what the app shows. The update test installs one build, publishes the next, lets
 * the app replace itself, and then follows the relaunched process until it is moved to the Trash.
 * The removal test checks that a driver started from the bundle ends with the app. The branding
 * test sets a brand as the assistant and turns it off as the user.
 */
#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "platform/core/Folders.h"
#include "platform/core/Text.h"
#include "platform/security/Process.h"
#include "platform/security/Seal.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/releases/Publisher.h"

#include <QBuffer>
#include <QProcess>

using namespace sollerin;

TEST(Updates, TheInstalledAppReplacesItselfRelaunchesAndCanBeRemoved)
{
    Publisher publisher(buildPath("Sollerin.app"));
    publisher.release(80);
    const QString bundle = publisher.install(80);
    // Read before the update, so that the replaced bundle can be compared with it.
    const auto identity = sealedIdentity(bundle);
    // Published after build 80 was installed, so the app finds one newer build.
    publisher.release(81);
    Defaults::standard().set("distribution.mac.v1.manualInstall", true);

    // The app sees the publisher's certificates where the system's would be, which lets it accept
    // the connection to this publisher.
    InstalledApp app({.folderInPlaceOf = {{publisher.certificateFolder(), "/etc/ssl/certs"}}});
    ASSERT_TRUE(app.press("Control panel, one new update"));
    ASSERT_TRUE(app.shows("Ready to install"));
    saveScreenshot("update-ready");
    ASSERT_TRUE(app.press("Install"));
    // The app quits by itself once the install is under way. Downloading and replacing a whole
    // bundle takes longer than an ordinary step, hence the limit of its own.
    ASSERT_TRUE(waitUntil([&] { return !app.process().isRunning(); }, 600s));
    EXPECT_EQ(app.process().wait(0s), 0);

    EXPECT_EQ(textAt(Bundle(bundle).info(), "CFBundleVersion"), "81");
    EXPECT_FALSE(QFile::exists(QFileInfo(bundle).path() + "/.sollerin-update")) << "the old build is left over";
    EXPECT_EQ(sealedIdentity(bundle), identity);
    EXPECT_TRUE(QFile::exists(folders::caches() + "/sollerin.direct-updates/previous-80.zip"));

    // The relaunched app is a new process, found by the path of its program. The assignment inside
    // the condition keeps the readings for the lines below.
    std::vector<ProcessReading> relaunched;
    ASSERT_TRUE(waitUntil(
        [&] { return !(relaunched = ProcessReading::running({Bundle(bundle).program("Sollerin")})).empty(); }));
    // From here on, presses and shown text concern the new process, as the one launched by the
    // test has ended.
    app.follow(relaunched.front().pid);
    for (const char* button : {"Open control panel", "Updates and app"})
        ASSERT_TRUE(app.press(button)) << button;
    EXPECT_TRUE(app.shows("Build 81"));
    for (const char* button : {"Uninstall…", "Move app to Trash…"})
        ASSERT_TRUE(app.press(button)) << button;
    ASSERT_TRUE(app.shows("Move Sollerin to Trash and quit?"));
    saveScreenshot("removal-review");
    ASSERT_TRUE(app.press("Move to Trash"));
    EXPECT_TRUE(waitUntil([&] { return !ProcessReading::of(relaunched.front().pid); }));
    EXPECT_TRUE(QFile::exists(folders::applicationSupport() + "/Trash/files/Sollerin.app/Contents/Seal"));
}

TEST(Removal, TheAudioDriverEndsWithTheTrashedApp)
{
    InstalledApp app;
    const QString driverProgram = InstalledApp::bundlePath() + "/Contents/Library/Audio/Sollerin.driver";
    // The program returns with 0 and yet is found running on the next line, so it leaves a process
    // behind that the app did not start here.
    ASSERT_EQ(QProcess::execute(driverProgram, {}), 0);
    const auto driver = ProcessReading::running({driverProgram});
    ASSERT_EQ(driver.size(), 1u);

    for (const char* button : {"Open control panel", "Updates and app", "Uninstall…", "Move app to Trash…"})
        ASSERT_TRUE(app.press(button)) << button;
    ASSERT_TRUE(app.press("Move to Trash"));
    ASSERT_TRUE(waitUntil([&] { return !app.process().isRunning(); }));
    EXPECT_TRUE(QFile::exists(folders::applicationSupport() + "/Trash/files/Sollerin.app/Contents/Seal"));
    // A process id can be given out again, so the launch is compared and not just the id.
    EXPECT_FALSE(ProcessLaunch::of(driver.front().pid) == driver.front().launch())
        << "the audio driver still runs from the Trash";
}

TEST(Branding, TheAssistantsBrandIsPreviewedPrivatelyAndTheUserCanSetItAside)
{
    InstalledApp app;
    Assistant codex;
    QImage logo(96, 96, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    logo.fill(QColor(0xf2, 0x9e, 0x4c));
    QBuffer png;
    logo.save(&png, "PNG");
    const Json brand{{"action", "configure"}, {"name", "Acme Studio"}, {"logoPNG", encodeBase64(png.data())}};
    // Asked anew for each change, since configuring the brand can move the revision on.
    const auto revision = [&] { return codex.call("branding", {{"action", "status"}})["revision"]; };
    EXPECT_EQ(codex.call("branding", merged(brand, {{"revision", revision()}}))["enabled"], true);

    for (const char* button : {"Open control panel", "Your brand"})
        ASSERT_TRUE(app.press(button)) << button;
    ASSERT_TRUE(app.shows("PRIVATE PREVIEW"));
    saveScreenshot("brand-panel");
    // The revision is current, so the refusal comes from the preview that the user has open.
    EXPECT_EQ(codex.call("branding", {{"action", "disable"}, {"revision", revision()}})["error"], "busy");
    ASSERT_TRUE(app.press("Use default brand"));
    // Setting the brand aside turns it off but keeps its name and logo.
    codex.await("branding", {{"action", "status"}}, {{"enabled", false}, {"hasLogo", true}, {"name", "Acme Studio"}});
}
