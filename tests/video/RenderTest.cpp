/*
 * Checks what the avatar feed draws for the hosts, both as still portraits and from a live stage.
 * The first test asks each host's renderer for frames at three distances and counts the free
 * corners. The second keeps a stage visible in a window and follows the callbacks of successive
 * renders while overlays change, so the order of its calls is part of what it tests.
 */
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "tests/support/main/Testing.h"
#include "tests/video/BadgeRoom.h"

using namespace sollerin;

TEST(AvatarFeed, EveryPortraitLeavesRoomForTheBadgeAtEveryCorner)
{
    for (const auto host : localHostWords.cases()) {
        const auto renderer = PortraitRenderer::create(host).value();
        for (const float distance : {0.0f, 0.5f, 1.0f}) {
            renderer->style.distance = distance;
            EXPECT_EQ(cornersWithRoomForBadge(renderer->frame({}).value()), 4) << qPrintable(nameOf(host)) << distance;
        }
    }
}

TEST(AvatarFeed, RendersOneFrameAtATimeAndDropsOneWhoseOverlaysChanged)
{
    QWidget window;
    const auto stage = PortraitStage::create(LocalHost::zudiva).value();
    stage->view()->setParent(&window);
    stage->view()->show();

    AvatarFeed feed;
    feed.setProfileDisplayName("Zudiva");
    std::vector<std::optional<AvatarFrame>> frames;
    const auto render = [&] {
        feed.render(stage, nullptr, [&](std::optional<AvatarFrame> frame) { frames.push_back(frame); });
    };

    render();
    render();
    // The second call is answered with an empty result before it returns, because the first frame
    // is still being made.
    EXPECT_EQ(frames.size(), 1U);
    feed.setSignalBadge(AvatarSignalBadge::thinking);
    feed.setAgentLabel("Claude Code");
    feed.setCountryCode("FR");
    feed.setBadgeVersion("1.0.0");
    feed.setMediaNotice("recordingAndLive");
    // The overlays changed after the first render began, so that render ends with nothing as its
    // result. Just the third, begun after the changes, yields a frame.
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 2; }));
    render();
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 3; }));

    EXPECT_FALSE(frames[0] || frames[1]);
    ASSERT_TRUE(frames[2]);
    const QImage picture = AvatarFeed::image(*frames[2]);
    EXPECT_LT(qGreen(picture.pixel(36, 50)), 60);
}
