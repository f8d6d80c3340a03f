/*
 * Checks how a face request becomes movement. FaceCue::from accepts or refuses a request, sample()
 * turns the cue and a time into named channels, and FaceController decides which cue may play and
 * blends one pose into the next. Times are plain numbers handed in by the test, so nothing waits,
 * and within a test they have to run forwards. Changes to the shared context, such as speaking or
 * thinking, take effect at the next call that passes it.
 */
#include "Sollerin/avatar/FaceController.h"
#include "Sollerin/common/Reply.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using testing::ElementsAre;
using testing::Key;

// Builds a cue from a request that must be valid; members of extra are laid over the expression's
// name.
FaceCue cue(const QString& name, const Json& extra = Json::object())
{
    return FaceCue::from(merged({{"expression", name}}, extra)).value();
}

TEST(FaceCue, AcceptsOnlyItsOwnParametersWithinRange)
{
    // The rows sit close to the limits: 0.7 passes and 0.71 does not, 2400.0 counts as a whole
    // number and 2400.5 does not, and true is no number. A parameter that belongs to another cue,
    // such as a side for nod, refuses the whole request instead of being ignored.
    const std::pair<const char*, bool> requests[] = {
        {R"({"expression":"nod","intensity":0.7,"duration_ms":2400.0})", true},
        {R"({"expression":"nod","intensity":0.71})", false},
        {R"({"expression":"nod","intensity":true})", false},
        {R"({"expression":"nod","intensity":null})", false},
        {R"({"expression":"nod","duration_ms":2400.5})", false},
        {R"({"expression":"nod","duration_ms":1200})", false},
        {R"({"expression":"nod","side":"left"})", false},
        {R"({"expression":"nod","return_to_neutral":false})", false},
        {R"({"expression":"yaw"})", false},
        {R"({"expression":"yaw","degrees":-20})", true},
        {R"({"expression":"gaze_to","x":1})", false},
        {R"({"expression":"gaze_away"})", false},
        {R"({"expression":"tilt","side":"both"})", false},
        {R"({"expression":"brow_raise","side":"both"})", true},
        {R"({"expression":"blink","duration_ms":100})", false},
        {R"({"expression":"wink"})", false},
        {R"(["nod"])", false},
    };
    for (const auto& [request, valid] : requests)
        EXPECT_EQ(FaceCue::from(*parseJson(request)).has_value(), valid) << request;
    // Left out of a request, the duration follows from the variant and the side has a default.
    EXPECT_EQ(cue("blink", {{"variant", "double"}}).seconds, 0.54);
    EXPECT_EQ(cue("tilt").side, FaceCue::Side::right);
}

TEST(FaceCue, EveryCueMovesSomethingAndEnds)
{
    ASSERT_EQ(FaceCue::ids.size(), 80);
    for (const auto& id : FaceCue::ids) {
        // Built directly, without the checks of from(), and with every kind of parameter filled
        // in, so that one set of values suits cues that turn, look or gesture.
        const FaceCue played{.id = id, .intensity = 0.5, .seconds = 2, .degrees = 10, .x = 1};
        // Hands are allowed here because hand cues give an empty pose without them, as open_hands
        // shows below.
        const auto pose = played.sample(0.7, {.hands = true});
        EXPECT_TRUE(std::ranges::any_of(pose, [](const auto& channel) { return std::abs(channel.second) > 0.01; }))
            << qPrintable(id);
        // The end is exclusive: at exactly 2 seconds a two-second cue is already over.
        EXPECT_TRUE(played.sample(2, {}).empty());
    }
}

TEST(FaceCue, SamplesOnlyTheChannelsThatItDrives)
{
    // The time is a share of the nod's 2.4 seconds: 0.3972 of it is about 0.953 seconds.
    EXPECT_NEAR(cue("nod").sample(0.3972 * 2.4, {})["pitch"], -0.087, 1e-6);
    // At a quarter of a second the usual nod has not begun to dip, while the fast one is already
    // under way.
    EXPECT_EQ(cue("nod").sample(0.25, {})["pitch"], 0);
    EXPECT_LT(cue("nod").sample(0.25, {.fast = true})["pitch"], -0.03);
    EXPECT_NEAR(cue("genuine_smile").sample(0.16, {.fast = true})["cheek"], 0.3, 1e-9);
    EXPECT_THAT(cue("brow_raise", {{"side", "left"}}).sample(1, {}), ElementsAre(Key("browL")));
    // During speech the smile gives up its mouth channels and keeps those around the eyes.
    EXPECT_THAT(cue("genuine_smile").sample(1, {.speaking = true}), ElementsAre(Key("cheek"), Key("lower")));
    EXPECT_TRUE(cue("open_hands").sample(1, {}).empty());
    // Its first nod is still under way where the second has not begun.
    EXPECT_LT(cue("agreeing_strongly").sample(0.5, {})["pitch"], -0.08);
}

class Face : public testing::Test {
protected:
    Json call(const QString& action, const Json& params, double now)
    {
        // Asks for the current session and revision first, so that each call is up to date by
        // default. The caller's params are merged last and can replace either one with a stale
        // value.
        const auto status = face.dispatch("face_status", Json::object(), context, now);
        return face.dispatch(action, merged({{"session", status["session"]}, {"revision", status["revision"]}}, params),
                             context, now);
    }
    Json express(const QString& name, double now) { return call("face_express", {{"expression", name}}, now); }
    Json active(double now) { return face.dispatch("face_status", Json::object(), context, now)["active"]; }

    FaceController face;
    // A context in which nearly everything may play; this rig has no hands, so open_hands is
    // unavailable. Tests change single members to take a permission away.
    FaceContext context{.pairing = QUuid::createUuid(),
                        .identity = "divu",
                        .rig = FaceContext::Rig::portrait2d,
                        .granted = true,
                        .connected = true};
};

TEST_F(Face, RefusesWhatCannotPlay)
{
    // A revision of 1.5 is malformed and so invalid, while 7 is well formed but not the current
    // one and so stale.
    EXPECT_EQ(call("face_express", {{"expression", "nod"}, {"revision", 1.5}}, 0), refuse(Refusal::invalid));
    EXPECT_EQ(call("face_express", {{"expression", "nod"}, {"revision", 7}}, 0), refuse(Refusal::stale));
    EXPECT_EQ(express("open_hands", 0), refuse(Refusal::unavailable));
    EXPECT_EQ(express("nod", 0)["remainingMs"], 2400);
    // The nod runs until 2.4. At 1 second it has 1.4 seconds left and holds its place; at 1.6,
    // with 0.8 left, the shake may replace it.
    EXPECT_EQ(express("shake", 1), refuse(Refusal::busy));
    EXPECT_EQ(express("shake", 1.6)["active"], "shake");

    // Losing the owner's permission ends the running cue at once. Turning the face on is then
    // denied, but turning it off still works.
    context.ownerAllows = false;
    EXPECT_EQ(active(1.7), "none");
    EXPECT_EQ(call("face_configure", {{"enabled", true}}, 9), refuse(Refusal::denied));
    EXPECT_EQ(call("face_configure", {{"clear", false}}, 9), refuse(Refusal::invalid));
    EXPECT_EQ(call("face_configure", {{"enabled", false}}, 9)["enabled"], false);
    EXPECT_EQ(face.pose(context, 9), (FacePose{{"noIdle", 1}}));
}

TEST_F(Face, AnotherHostOpensANewSession)
{
    const auto before = express("nod", 0);
    context.identity = "zudiva";
    EXPECT_EQ(call("face_express", {{"expression", "nod"}, {"session", before["session"]}}, 0.1),
              refuse(Refusal::stale));
    // The first nod would have run until 2.4 and made this one busy, so the change of identity
    // must have ended it.
    EXPECT_EQ(express("nod", 0.1)["revision"], 2);
}

TEST_F(Face, OnePoseHandsOverToTheNextWithoutAJump)
{
    for (const auto* next : {"nod", "return_to_camera"}) {
        // The second round starts at 10 seconds, long after the nod that began at 1.6 has ended.
        const double start = QString(next) == "nod" ? 0 : 10;
        express("turn_left", start);
        const double yaw = face.pose(context, start + 1.6)["yaw"];
        ASSERT_LT(yaw, -0.05);
        express(next, start + 1.6);
        // At the moment of the change the old yaw is kept exactly, and half a second later it has
        // faded to 0.
        EXPECT_NEAR(face.pose(context, start + 1.6)["yaw"], yaw, 1e-9) << next;
        EXPECT_NEAR(face.pose(context, start + 2.1)["yaw"], 0, 1e-9) << next;
    }
}

TEST_F(Face, LooksUpWhileThinkingAndHoldsStillWhileSpeaking)
{
    // Shows the controller a moment without thinking first. Thinking is then first seen at 1 and
    // has to last a while before the eyes go up, as they have at 1.5.
    face.pose(context, 0);
    context.thinking = true;
    EXPECT_EQ(active(1), "none");
    EXPECT_EQ(active(1.5), "gaze_up");

    context.thinking = false;
    context.speaking = true;
    // When speech begins the cue is gone, but its gaze is still there and has to fade out instead
    // of jumping.
    EXPECT_LT(face.pose(context, 2)["gazeY"], -0.3);
    EXPECT_EQ(active(2), "none");
    // Stillness is half reached 90 ms after speech began, and by 500 ms it is the only channel
    // left.
    EXPECT_NEAR(face.pose(context, 2.09)["still"], 0.5, 1e-9);
    EXPECT_EQ(face.pose(context, 2.5), (FacePose{{"still", 1}}));
    EXPECT_TRUE(face.needsSpeechRefresh());
}

TEST_F(Face, AFallbackGivesWayOnlyEarlyOn)
{
    // Refused, because the context is neither speaking nor set to fast cues yet.
    EXPECT_FALSE(face.accompany("nod", context, 0));
    context.speaking = context.fastCues = true;
    ASSERT_TRUE(face.accompany("head_bob", context, 0, true));
    // Half a second in, a cue asked for by the voice replaces the fallback; in the second round,
    // after a full second, it is refused.
    EXPECT_TRUE(face.requestFromVoice("nod", context, 0.5));

    ASSERT_TRUE(face.accompany("head_bob", context, 10, true));
    EXPECT_FALSE(face.requestFromVoice("nod", context, 11));
    // Passing no cue ends the one that is playing.
    face.accompany(std::nullopt, context, 11);
    EXPECT_EQ(active(11), "none");
}

} // namespace
} // namespace sollerin
