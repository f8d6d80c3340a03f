/*
 * Drives the installed application by its visible button texts and judges the result from outside.
 * What was saved is read back from the defaults, and what is drawn is measured as the share of
 * desktop pixels near one hue. The defaults are shared with the application, so they are cleared
 * before each test and filled before the launch.
 */
#include "platform/core/Defaults.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"

#include <QScreen>
#include <QStandardPaths>

namespace sollerin {
namespace {

// The share of the desktop that has about this hue and is neither pale nor dark.
double shareOfHue(int hue)
{
    // The picture is stretched to 320 by 200 whatever the screen's shape, so a share always refers
    // to 64,000 pixels.
    const auto desktop = QGuiApplication::primaryScreen()->grabWindow(0).toImage().scaled(320, 200);
    int count = 0;
    for (int y = 0; y < desktop.height(); ++y) {
        for (int x = 0; x < desktop.width(); ++x) {
            const auto color = desktop.pixelColor(x, y);
            // The distance does not wrap at 360, so the hue must lie between 11 and 348. For 342
            // the band is 331 to 353. Greys have hue -1 and fail on saturation.
            count += std::abs(color.hue() - hue) < 12 && color.saturation() > 110 && color.value() > 70;
        }
    }
    return double(count) / (desktop.width() * desktop.height());
}

// What a tool of the desktop prints, or nothing when it fails.
QString printedBy(const QString& program, const QStringList& arguments)
{
    Command command{.executable = QStandardPaths::findExecutable(program),
                    .arguments = arguments,
                    .environment = {{"PATH", qEnvironmentVariable("PATH")}}};
    const auto run = runBounded(command.grantDesktop(), {.timeout = 30s});
    return run && run->status == 0 ? QString::fromUtf8(run->output).trimmed() : QString();
}

class Host : public testing::Test {
protected:
    // A new fixture is built for each test, so this runs before the body starts the application or
    // stores a look.
    Host() { Defaults::standard().removeAll(); }
};

TEST_F(Host, ThePortraitIsTunedFromItsSheets)
{
    InstalledApp app;
    ASSERT_TRUE(app.press("Customize…"));
    ASSERT_TRUE(app.shows("Divu · Live 2D"));
    saveScreenshot("host-portrait-sheet");
    ASSERT_TRUE(app.press("Save"));
    EXPECT_TRUE(waitUntil([] { return Defaults::standard().contains("studio2D.v1.divu"); }));
    saveScreenshot("host-room-2d");

    ASSERT_TRUE(app.press("Voice…"));
    ASSERT_TRUE(app.shows("Divu · Voice & quality"));
    saveScreenshot("host-voice-sheet");
    ASSERT_TRUE(app.press("Cancel"));

    ASSERT_TRUE(app.press("GPU quality and automatic limits"));
    ASSERT_TRUE(app.shows("Ranges use frame timing"));
    saveScreenshot("host-gpu-sheet");
    ASSERT_TRUE(app.press("Automatic"));
    EXPECT_TRUE(app.shows("PREVIEW TARGET   /   MANUAL"));
    ASSERT_TRUE(app.press("Done"));
}

TEST_F(Host, TheCharacterWearsItsSavedLookAndHasAStudio)
{
    // The hue of the jacket below: #7d2c44 is 125, 44, 68, which gives hue 342, saturation 165 and
    // value 125, well inside the limits of shareOfHue.
    constexpr int wine = 342;
    Defaults::standard().setBytes("localAvatar.v1.divu", R"({"version":1,"recipe":{"jacket":"#7d2c44"}})");
    InstalledApp app;
    ASSERT_LT(shareOfHue(wine), 0.002);
    ASSERT_TRUE(app.press("Live 3D"));
    ASSERT_TRUE(waitUntil([] { return shareOfHue(wine) > 0.005; }));
    saveScreenshot("host-character");

    // The studio must show clearly more of the jacket than the stage: after 0.006 here, it needs
    // more than 0.009.
    const double onStage = shareOfHue(wine);
    ASSERT_TRUE(app.press("Customize…"));
    ASSERT_TRUE(app.shows("Sollerin™ · Customize Divu"));
    ASSERT_TRUE(waitUntil([&] { return shareOfHue(wine) > 1.5 * onStage; }));
    saveScreenshot("host-studio");

    // Only the page ends the studio: it has no title bar, and so no close button, and the window manager's key for
    // closing does nothing.
    const QString studio = printedBy("xdotool", {"search", "--name", "Customize Divu"}).section('\n', 0, 0);
    ASSERT_FALSE(studio.isEmpty());
    EXPECT_THAT(printedBy("xprop", {"-id", studio, "_NET_FRAME_EXTENTS"}).toStdString(),
                testing::EndsWith("= 0, 0, 0, 0"));
    ASSERT_TRUE(runOnDesktop("xdotool", {"key", "alt+F4"}));
    // Here running out of time is the success, so a passing test spends the full two seconds.
    EXPECT_FALSE(waitUntil([&] { return !app.shownText().contains("Customize Divu"); }, 2s));
    ASSERT_TRUE(runOnDesktop("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(waitUntil([&] { return !app.shownText().contains("Customize Divu"); }));
}

} // namespace
} // namespace sollerin
