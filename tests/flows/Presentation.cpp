/*
 * Compares what the user and the assistant do with what an audience would see. The audience's
 * picture is captured from the desktop, not asked of the application, so a private preview that
 * leaked would show. Assistant tests first go through invitation and consent, then pass a receipt
 * from verb to verb, each needing the stage and revision of the answer before it.
 */
#include "platform/core/Bundle.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"

#include <QClipboard>
#include <QScreen>

namespace sollerin {
namespace {

// The audience window's picture as another program would capture it; null while there is no such window.
QImage audience()
{
    Command search{.executable = "/usr/bin/xdotool",
                   .arguments = {"search", "--onlyvisible", "--name", "^Sollerin.* Screen$"}};
    const auto window = runBounded(search.grantDesktop(), {.timeout = 60s}).value().output.trimmed().toULongLong();
    // Empty output converts to 0, and so do several lines, since they are not one number. Zero
    // must not reach grabWindow, which would then capture the whole desktop.
    return window ? QGuiApplication::primaryScreen()->grabWindow(window).toImage() : QImage();
}

// The slate, the test slide and a stage slide each have a background of their own.
bool audienceSees(const QColor& background)
{
    return waitUntil([&] {
        const auto picture = audience();
        // The size is compared first, so a null picture never has a pixel read. The pixel lies ten
        // from the lower right corner, where only background is expected.
        return picture.size() == QSize(1280, 720) && picture.pixelColor(1270, 710) == background;
    });
}

TEST(Presentation, TheSelfCheckPasses)
{
    InstalledApp::install();
    Command check{.executable = Bundle(InstalledApp::bundlePath()).program("Sollerin"),
                  .arguments = {"--check-presentation-screen"}};
    // The check gives the web engine eight seconds, which a busy machine may need for starting it the first time.
    EXPECT_TRUE(waitUntil(
        [&] {
            // The whole output must match, so an extra line fails the attempt as well. A failed
            // attempt is repeated until the 180 seconds are over.
            return runBounded(check.grantDesktop(), {.timeout = 120s})->output ==
                   "Presentation screen local checks passed.\n";
        },
        180s));
}

TEST(Presentation, TheAudienceSeesTheSlateUntilAPreviewIsPresented)
{
    const QColor slate(17, 45, 56);
    InstalledApp app;
    ASSERT_TRUE(app.press("Screen…"));
    ASSERT_TRUE(app.press("Test slide"));
    ASSERT_TRUE(app.shows("Private preview · Check the entire image before presenting."));
    saveScreenshot("presentation-screen");
    // A capture can include whatever covers the window, so the controls go to the upper left, away
    // from the pixel that audienceSees reads.
    ASSERT_TRUE(runOnDesktop("xdotool", {"search", "--name", "^Presentation controls", "windowmove", "0", "0"}));
    // The test slide is ready by now, yet the audience must still see the slate.
    EXPECT_TRUE(audienceSees(slate));
    saveScreenshot("presentation-preview");

    ASSERT_TRUE(app.press("Present"));
    EXPECT_TRUE(audienceSees({237, 246, 241}));
    ASSERT_TRUE(app.press("Blank now"));
    EXPECT_TRUE(audienceSees(slate));
    EXPECT_EQ(app.request("screen_stop"), succeed());
    EXPECT_TRUE(waitUntil([] { return audience().isNull(); }));
}

// The assistant connects through the user's invitation, is handed control and opens its stage; `receipt` is the
// stage's first answer.
void handOverTheStage(InstalledApp& app, Assistant& codex, Json& receipt)
{
    ASSERT_TRUE(app.press("Connect Codex…"));
    ASSERT_TRUE(app.press("Copy Codex prompt"));
    const QRegularExpression invitation(R"_(instance "(\w+)" and invitation "(\w+)")_");
    QRegularExpressionMatch offer;
    // The clipboard is filled by another process, so it is polled. The last match stays in `offer`
    // for the call below.
    ASSERT_TRUE(waitUntil([&] { return (offer = invitation.match(QGuiApplication::clipboard()->text())).hasMatch(); }));
    ASSERT_EQ(codex.call("sollerin_chat_connect",
                         {{"instance", offer.captured(1)}, {"invitation", offer.captured(2)}})["status"],
              "connected");
    // Being connected is not enough: the stage stays closed until the user consents.
    EXPECT_EQ(codex.call("stage_open")["error"], "denied");

    ASSERT_TRUE(app.shows("Hand over control"));
    saveScreenshot("presentation-request");
    ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
    receipt = codex.await("stage_open", Json::object(), succeed());
}

// A verb of the stage on its latest receipt, which the answer then replaces.
Reply onStage(Assistant& codex, Json& receipt, const QString& verb, const Json& params = Json::object())
{
    // The receipt is replaced even when the verb fails, so a failure here usually brings down the
    // verbs after it.
    receipt = codex.call(verb, merged({{"stageId", receipt["stageId"]}, {"revision", receipt["revision"]}}, params));
    EXPECT_TRUE(succeeded(receipt)) << qPrintable(verb) << receipt;
    return receipt;
}

TEST(Presentation, TheAssistantPresentsFromItsStageUntilTheUserStopsIt)
{
    storePermission(Permission::microphone, PermissionStatus::authorized);
    InstalledApp app;
    Assistant codex;
    Json receipt;
    // An ASSERT in a helper leaves only the helper. Without this wrapper the test would go on with
    // an empty receipt.
    ASSERT_NO_FATAL_FAILURE(handOverTheStage(app, codex, receipt));
    const auto act = [&](const QString& verb, const Json& params) { onStage(codex, receipt, verb, params); };
    act("stage_apply",
        {{"section", "agenda"},
         {"title", "What we decide today, and who follows it up"},
         {"selected", 1},
         {"items",
          {"Last quarter in numbers", "Whether the pilot grows to all four regions or stays in the north until May",
           "Next steps 🎯"}}});
    act("screen_click", {{"x", 1000}, {"y", 400}});
    for (const auto* line :
         {"Ask about the budget", "Confirm the date of the review with everyone who could not come today",
          "Thank the hosts"})
        act("screen_type", {{"text", line}});
    act("screen_click", {{"x", 880}, {"y", 250}});
    act("screen_type", {{"text", "Keep the second point short. The figures are in the appendix if anyone asks."}});
    act("stage_timer", {{"action", "start"}, {"seconds", 125}});
    act("stage_prepare", {{"target", "window"}});
    ASSERT_TRUE(app.press("Peek"));
    ASSERT_TRUE(app.shows("Sollerin™ · Private Peek"));
    saveScreenshot("presentation-peek");
    ASSERT_TRUE(app.press("Hide Peek"));
    // Neither preparing nor peeking may open the audience window.
    EXPECT_TRUE(audience().isNull());

    // The preview's ID is in the answer to stage_prepare, so no other verb may go through `act` in
    // between. Peek is pressed in the application and leaves the receipt alone.
    act("stage_present", {{"previewID", receipt["previewID"]}});
    EXPECT_TRUE(audienceSees(0x071920));
    saveScreenshot("presentation-slide");
    ASSERT_TRUE(app.press("Stop Screen"));
    EXPECT_TRUE(waitUntil([] { return audience().isNull(); }));
    // The user's stop also takes the control back, so the assistant cannot simply open the stage
    // again.
    EXPECT_EQ(codex.call("stage_open")["error"], "denied");
}

TEST(Presentation, TheAssistantWorksItsStageAndClosingItEndsTheScreen)
{
    storePermission(Permission::microphone, PermissionStatus::authorized);
    InstalledApp app;
    Assistant codex;
    Json receipt;
    ASSERT_NO_FATAL_FAILURE(handOverTheStage(app, codex, receipt));

    for (const auto* title : {"Plan", "Close"})
        onStage(codex, receipt, "stage_apply", {{"section", "agenda"}, {"title", title}, {"items", {"One", "Two"}}});
    // Indices start at zero: with three slides the last is 2, and "previous" must answer 1.
    const int last = receipt["slides"].get<int>() - 1;
    EXPECT_EQ(onStage(codex, receipt, "stage_slide", {{"action", "previous"}})["index"], last - 1);
    onStage(codex, receipt, "screen_click", {{"x", 700}, {"y", 100}});
    onStage(codex, receipt, "screen_type", {{"text", "abc"}});
    // Copying "abc" and pasting it must leave "abcabc", which shows that the paste adds to the
    // notes and does not replace them.
    onStage(codex, receipt, "stage_clipboard", {{"action", "copy"}});
    onStage(codex, receipt, "stage_clipboard", {{"action", "paste"}});
    EXPECT_THAT(
        textAt(onStage(codex, receipt, "screen_snapshot", {{"view", "tree"}}), "tree").value_or("").toStdString(),
        testing::HasSubstr("Notes · abcabc"));
    // Only the stage itself knows which pages it may open.
    EXPECT_EQ(codex.call("stage_browser", {{"stageId", receipt["stageId"]},
                                           {"revision", receipt["revision"]},
                                           {"url", "https://127.0.0.1/"}})["error"],
              "invalid");
    // The refused call above did not go through onStage, so the receipt still holds a valid stage
    // and revision.
    onStage(codex, receipt, "stage_blank");
    // Blanking hides the slide but keeps the stage open, unlike stage_close below.
    EXPECT_EQ(codex.call("stage_status")["open"], true);

    onStage(codex, receipt, "stage_close");
    EXPECT_TRUE(app.shows("Screen stopped"));
    saveScreenshot("presentation-stage-closed");
    EXPECT_EQ(codex.call("stage_open")["error"], "denied");
}

} // namespace
} // namespace sollerin
