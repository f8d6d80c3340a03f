/*
 * Drives a PrivateStage through its command interface and checks both its replies and the screen
 * it projects to. The fixture opens the stage before each test, and its helper reads the status
 * first so that a command carries the current stage identifier and revision. Permission and camera
 * are plain flags that the stage reads through callbacks, so a test can withdraw either one
 * midway. The tests cover refused commands, size limits, what an audience gets to see, and what a
 * pause or a lost permission takes away.
 */
#include "Sollerin/stage/PrivateStage.h"
#include "platform/core/Defaults.h"
#include "platform/core/Text.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using testing::HasSubstr;

class Stage : public testing::Test {
protected:
    void SetUp() override
    {
        // Both callbacks read the fixture's flags when they are called, so a later change to a
        // flag counts without another grant.
        stage.cameraAvailable = [this] { return camera; };
        stage.grant([this] { return allowed; });
        ASSERT_EQ(stage.control("stage_open", Json::object())["revision"], 1);
    }

    Json status() { return stage.control("stage_status", Json::object()); }
    // The caller's members are laid over the current ones, so a test can still send an outdated
    // revision by naming it.
    Reply call(const QString& verb, const Json& params = Json::object())
    {
        const auto now = status();
        return stage.control(verb, merged({{"stageId", now["stageId"]}, {"revision", now["revision"]}}, params));
    }
    Reply apply(const Json& changes = Json::object())
    {
        return call("stage_apply",
                    merged({{"section", "agenda"}, {"title", "Plan"}, {"items", {"One", "Two", "Three"}}}, changes));
    }
    Reply present(const QString& target)
    {
        // The inner call runs first as an argument, so the outer one reads its revision only after
        // the preview has been prepared.
        return call("stage_present", {{"previewID", call("stage_prepare", {{"target", target}})["previewID"]}});
    }
    std::string tree() { return call("screen_snapshot", {{"view", "tree"}})["tree"]; }

    bool allowed = true;
    bool camera = true;
    // Each of these three is built from the one before it, so their order of declaration matters.
    Defaults defaults;
    PresentationScreen screen{defaults};
    PrivateStage stage{screen};
};

TEST_F(Stage, ARefusedCommandChangesNothing)
{
    const auto before = status();
    // 4294967332 is 2^32 + 36, so an x cut to 32 bits would turn into 36. 7201 seconds is one more
    // than the longest timer started below.
    const std::pair<const char*, const char*> invalid[] = {{"stage_slide", R"({"action":"next"})"},
                                                           {"screen_click", R"({"x":628,"y":92})"},
                                                           {"screen_click", R"({"x":4294967332,"y":92})"},
                                                           {"screen_type", R"({"text":"no focus"})"},
                                                           {"stage_clipboard", R"({"action":"paste"})"},
                                                           {"stage_timer", R"({"action":"start"})"},
                                                           {"stage_timer", R"({"action":"start","seconds":7201})"},
                                                           {"stage_timer", R"({"action":"pause","seconds":1})"},
                                                           {"stage_browser", R"({"url":"https://127.0.0.1/"})"},
                                                           {"stage_prepare", R"({"target":"blank"})"},
                                                           {"screen_snapshot", R"({"view":"desktop"})"},
                                                           {"stage_close", R"({"force":true})"},
                                                           {"stage_erase", "{}"}};
    for (const auto& [verb, params] : invalid)
        EXPECT_EQ(call(verb, *parseJson(params)), refuse(Refusal::invalid)) << verb << params;
    // Three items have the indexes 0 to 2, so 3 selects none. The last title is a single visible
    // character made of 401 code units, which a limit on visible characters alone would let
    // through.
    for (const Json& change :
         {Json{{"section", "other"}}, Json{{"title", QString(49, 'x')}}, Json{{"title", "a\u2028b"}},
          Json{{"selected", 3}}, Json{{"items", Json::array()}}, Json{{"items", {"1", "2", "3", "4", "5"}}},
          Json{{"title", "a" + QString(400, QChar(0x301))}}})
        EXPECT_EQ(apply(change), refuse(Refusal::invalid)) << change;
    // The stage opened at revision 1, so 0 is out of date.
    EXPECT_EQ(call("stage_blank", {{"revision", 0}}), refuse(Refusal::stale));
    EXPECT_EQ(call("screen_snapshot", {{"view", "browser"}}), refuse(Refusal::unavailable));
    EXPECT_EQ(stage.control("stage_open", Json::object()), refuse(Refusal::busy));
    // The status includes the revision, so a refused command must not advance that either.
    EXPECT_EQ(status(), before);
}

TEST_F(Stage, KeepsEightSlidesAndFourLines)
{
    for (int number = 0; number < 8; ++number)
        ASSERT_TRUE(succeeded(apply({{"title", QString("Slide %1 👨‍👩‍👧").arg(number)}})));
    EXPECT_EQ(status()["slides"], 8);
    // Slides count from 0: the eighth has index 7, and the one before it is 6, titled "Slide 6" in
    // the tree below.
    EXPECT_EQ(call("stage_slide", {{"action", "previous"}})["index"], 6);

    EXPECT_EQ(call("screen_click", {{"x", 700}, {"y", 100}})["focus"], "notes");
    call("screen_type", {{"text", "abc"}});
    // Copying takes the notes' "abc" and pasting adds it again, hence "abcabc" below.
    call("stage_clipboard", {{"action", "copy"}});
    call("stage_clipboard", {{"action", "paste"}});
    call("screen_click", {{"x", 700}, {"y", 400}});
    // The same seven lines go to the queue and to the transcript. The one with a tab and the blank
    // one are not kept, and of the other five the oldest drops out, which leaves 2 to 5.
    for (const auto* line : {"1", "2", "3", "4", "5", "a\tb", " "}) {
        call("screen_type", {{"text", line}});
        stage.appendTurn(line);
    }
    EXPECT_THAT(
        tree(),
        HasSubstr(
            "Stage · Slide 6 👨‍👩‍👧\nOne / Two / Three\nNotes · abcabc\nSignals · \nQueue · 2 / 3 / 4 / 5\nResults · \nTranscript · 2 / 3 / 4 / 5\n"));

    const auto jpeg = decodeBase64(*textAt(call("screen_snapshot", {{"view", "workspace"}}), "image")).value();
    EXPECT_LE(jpeg.size(), 44'000);
    EXPECT_GE(QImage::fromData(jpeg).width(), 640);
}

TEST_F(Stage, OthersSeeOnlyWhatWasPreparedAndThenPresented)
{
    // Applying a slide after this outdates the preview. The later call sends the current revision,
    // so the refusal can come only from the preview identifier.
    const auto overtaken = call("stage_prepare", {{"target", "window"}})["previewID"];
    apply();
    EXPECT_EQ(call("stage_present", {{"previewID", overtaken}}), refuse(Refusal::stale));
    EXPECT_TRUE(screen.isClosed());

    // A screen that is already showing for another purpose is not taken over; it has to be stopped
    // first.
    screen.show();
    EXPECT_EQ(present("window"), refuse(Refusal::busy));
    EXPECT_FALSE(screen.presenting());
    screen.stop();
    EXPECT_EQ(present("window")["projection"], "window");
    EXPECT_TRUE(screen.presenting());

    EXPECT_EQ(present("camera")["projection"], "camera");
    EXPECT_TRUE(screen.isClosed());
    const auto shown = stage.cameraFrame().value();
    // A change on the stage must not reach the camera picture until it is prepared and presented
    // in turn.
    apply({{"title", "Still private"}});
    EXPECT_TRUE(stage.cameraFrame() == shown);
    camera = false;
    EXPECT_TRUE(waitUntil([&] { return !stage.cameraFrame(); }));
}

TEST_F(Stage, APauseHidesAndLostAccessForgets)
{
    stage.appendTurn("Said aloud");
    call("stage_timer", {{"action", "start"}, {"seconds", 7200}});
    present("window");
    stage.togglePeek();
    ASSERT_TRUE(stage.peeking());

    stage.setPaused(true);
    EXPECT_TRUE(screen.isClosed() && !stage.peeking());
    EXPECT_EQ(apply(), refuse(Refusal::denied));
    stage.setPaused(false);
    // The timer outlives the pause. Of its 7200 seconds, 200 are left as room for a slow run.
    EXPECT_GT(status()["timerSeconds"], 7000);
    EXPECT_THAT(tree(), testing::EndsWith("Transcript · \n"));

    present("camera");
    allowed = false;
    EXPECT_EQ(apply(), refuse(Refusal::denied));
    // Each of the three has to be false, so one that stays true fails the test.
    EXPECT_FALSE(stage.open() || stage.canOpen() || stage.cameraFrame());
    EXPECT_EQ(status()["slides"], 0);
}

} // namespace
} // namespace sollerin
