#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/stage/ScreenPage.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Window.h"
#include "platform/web/PageSnapshot.h"
#include "tests/support/main/Testing.h"

#include <QApplication>
#include <QTcpServer>

namespace sollerin {
namespace {

TEST(PageSnapshot, AHostilePageRunsNothingAndConnectsNowhere)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto body =
        QString(R"(<link rel=preconnect href="%1"><link rel=prefetch href="%1"><link rel=stylesheet href="%1">
        <meta http-equiv=refresh content="0;url=%1"><style>@import "%1"; body { margin: 0; background: url(%1) lime }</style>
        <div style="width: 640px; height: 360px; background: blue"></div><img src="%1"><iframe src="%1"></iframe><video src="%1"></video>
        <script>document.body.style.background = "red"</script>)")
            .arg("http://127.0.0.1:" + QString::number(server.serverPort()));

    // The policy is a second line of defence, so the page must be harmless without it too.
    for (const auto& html : {ScreenPage::confined(body), body.toUtf8()}) {
        std::optional<QImage> picture;
        const PageSnapshot snapshot(html, {1280, 720}, 1920, [&](const QImage& taken) { picture = taken; });
        ASSERT_TRUE(waitUntil([&] { return picture.has_value(); }));
        ASSERT_EQ(picture->size(), QSize(1920, 1080));
        EXPECT_EQ(picture->pixel(950, 530), 0xFF0000FF);
        EXPECT_EQ(picture->pixel(970, 530), 0xFF00FF00);
    }
    EXPECT_FALSE(server.hasPendingConnections());
}

// The test desktop has no network.
TEST(PresentationScreen, APageThatCannotBeFetchedLeavesTheAudienceAlone)
{
    Defaults defaults;
    PresentationScreen screen(defaults);
    screen.show();
    screen.control("screen_test", Json::object(), false);
    screen.control("screen_present", {{"previewID", screen.controlStatus()["previewID"]}}, false);

    ASSERT_TRUE(succeeded(screen.control("screen_preview", {{"url", "https://example.com/"}}, false)));
    EXPECT_EQ(screen.controlStatus()["screen"], "loading");
    ASSERT_TRUE(waitUntil([&] { return screen.controlStatus()["screen"] != "loading"; }));
    EXPECT_EQ(screen.controlStatus()["screen"], "presented");
    EXPECT_FALSE(screen.loadPrivatePage("https://example.com/", {}));

    screen.stop();
    std::optional<QImage> page;
    ASSERT_TRUE(screen.loadPrivatePage("https://example.com/", [&](const QImage& result) { page = result; }));
    ASSERT_TRUE(waitUntil([&] { return page.has_value(); }));
    EXPECT_TRUE(page->isNull());
}

// Closes the screen's controls window the moment it appears, as a user quick on its close button would.
class CloseControlsOnShow : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* window = dynamic_cast<ui::Window*>(target);
        if (event->type() == QEvent::Show && window && window->windowTitle() == "Presentation controls · Private")
            window->performClose();
        return false;
    }
};

// The audience commands work only in a presentation, with both windows. Closing the controls takes the audience window
// with it, and the audience window cannot be closed alone: a projection is the one state with a single window.
TEST(PresentationScreen, OpeningAndTheAudienceCommandsAnswerUnavailableWithoutBothWindows)
{
    // Each is well formed, and what it gets with both windows shows that only the windows refuse it otherwise.
    const std::tuple<const char*, Json, Reply> commands[] = {
        {"screen_test", Json::object(), succeed()},
        {"screen_blank", Json::object(), succeed()},
        {"screen_preview", {{"url", "https://example.com/"}}, succeed()},
        {"screen_present", {{"previewID", "0123456789ABCDEF"}}, refuse(Refusal::stale)},
    };
    Defaults defaults;
    PresentationScreen screen(defaults);
    const auto expectReplies = [&](const char* state, bool bothWindows) {
        for (const auto& [action, params, reply] : commands) {
            EXPECT_EQ(screen.control(action, params, false), bothWindows ? reply : refuse(Refusal::unavailable))
                << action << " " << state;
        }
    };
    expectReplies("while closed", false);

    CloseControlsOnShow closer;
    qApp->installEventFilter(&closer);
    const auto reply = screen.control("screen_open", Json::object(), false);
    qApp->removeEventFilter(&closer);
    EXPECT_EQ(reply, refuse(Refusal::unavailable));
    EXPECT_EQ(screen.controlStatus()["screen"], "closed");
    expectReplies("once the windows were gone after opening", false);

    ASSERT_TRUE(screen.project(QImage(1280, 720, QImage::Format_RGB32), 720));
    expectReplies("while projecting", false);

    EXPECT_EQ(screen.control("screen_open", Json::object(), false), succeed());
    EXPECT_EQ(screen.controlStatus()["screen"], "blank");
    expectReplies("with both windows", true);
    screen.stop();
}

} // namespace
} // namespace sollerin
