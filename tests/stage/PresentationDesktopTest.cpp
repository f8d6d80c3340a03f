#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/stage/ScreenPage.h"
#include "platform/core/Defaults.h"
#include "platform/web/PageSnapshot.h"
#include "tests/support/main/Testing.h"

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

} // namespace
} // namespace sollerin
