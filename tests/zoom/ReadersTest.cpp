/*
 * Checks the code that reads a meeting window and acts on what it finds, from the search for the
 * mute button up to the decision whether speech may go out. The readers get fake element trees or
 * bare label texts, and the expected answer is a refusal or "unknown" wherever the signs are
 * doubtful. MeetingMedia and ZoomWorkplaceMic get their probes as functions, and MeetingMedia its
 * clock too, so the tests control what is seen and when. Both deliver results later, which is why
 * those tests wait for an answer before they compare.
 */
#include "Sollerin/zoom/MeetingMedia.h"
#include "Sollerin/zoom/MuteButtonFinder.h"
#include "Sollerin/zoom/ReceiverLabels.h"
#include "Sollerin/zoom/ZoomCensus.h"
#include "Sollerin/zoom/ZoomWorkplaceMic.h"
#include "platform/core/Defaults.h"
#include "tests/support/main/Testing.h"
#include "tests/zoom/FakeElement.h"

namespace sollerin {
namespace {

using enum AccessRole;
using Nodes = std::vector<Node>;

constexpr double never = 1e12;
const QString unmuteHelp = "Press (⇧⌘A) to unmute or hold (Space) to temporarily unmute.";
const BlackHoleRoutes routes{.mic = 1, .speaker = 2};
const auto peer = AudioProcessId(7);

// Gives the meeting bar that is accepted as it stands, after one edit by the caller. The edits
// address elements by position: 0 is the audio button, 1 video, 3 the participant count, and 4 and
// 5 the two tiles. Reordering the list would change what the cases test.
Nodes flatBar(const std::function<void(Nodes&)>& edit = [](Nodes&) {})
{
    Nodes nodes{{button, "Unmute my audio", "audio", unmuteHelp},
                {button, "Start video", "video"},
                {button, "Leave", "leave"},
                {button, "Open participants panel, closed, 2 participants", "participant"},
                {videoRender, "Divu - Sollerin™, Computer audio muted, Video off"},
                {videoRender, "Ada, Computer audio unmuted, Video on"}};
    edit(nodes);
    return nodes;
}

// Puts the node under that many nested groups: within(2, x) is a group that holds a group that
// holds x.
Node within(int groups, Node node)
{
    return groups == 0 ? node : Node{.role = group, .children = {within(groups - 1, node)}};
}

TEST(MuteButtonFinder, AcceptsOnlyAnUnambiguousButton)
{
    const Node mute{button, "Mute my audio (⇧⌘A)"};
    const Node video{button, "Start video"};
    const Node classic{.role = toolbar, .children = {mute, video}};
    // The flat bar must agree with itself, so a count of 3 beside two tiles, a second copy of a
    // tile or an element of another process refuses it. The classic toolbar needs one mute button
    // and a video button, and a plain group stands in for it only under the label "Meeting
    // controls". Eight groups around it are still searched, nine are not.
    const std::pair<Nodes, QString> cases[] = {
        {flatBar(), "muted"},
        {flatBar([](Nodes& bar) { bar.push_back(bar.back()); }), "control"},
        {flatBar([](Nodes& bar) { bar[1].label = "Stop video"; }), "control"},
        {flatBar([](Nodes& bar) { bar[0].help.clear(); }), "control"},
        {flatBar([](Nodes& bar) { bar[0].enabled = false; }), "control"},
        {flatBar([](Nodes& bar) { bar[3].label.replace('2', '3'); }), "control"},
        {flatBar([](Nodes& bar) { bar[5].process = 43; }), "control"},
        {flatBar([](Nodes& bar) {
             bar.push_back({button, "Mute"});
         }),
         "control"},
        {flatBar([&](Nodes& bar) { bar.push_back(classic); }), "control"},
        {flatBar([](Nodes& bar) { bar.push_back(within(2, {popover})); }), "room"},
        {{classic}, "open"},
        {{within(8, classic)}, "open"},
        {{within(9, classic)}, "control"},
        {{{.role = group, .label = "Meeting controls", .children = {mute, video}}}, "open"},
        {{{.role = group, .children = {mute, video}}}, "control"},
        {{{.role = toolbar, .children = {mute}}}, "control"},
        {{{.role = toolbar, .children = {mute, video, {button, "Mute all"}}}}, "control"},
    };
    // The row must be a reference: its distance from the start of the array is the case number
    // printed on failure.
    for (const auto& row : cases) {
        const auto found = findMuteButton(fakeWindow(row.first), fakeZoomProcess, never);
        EXPECT_EQ(!found         ? zoomBlockWords.word(found.error())
                  : found->muted ? "muted"
                                 : "open",
                  row.second)
            << &row - cases;
    }
    EXPECT_EQ(micState({"Unmute", "Mute"}), std::nullopt);
    // The answer is the index of the one title that fits. Two equal meeting titles leave no
    // choice, so there is none.
    EXPECT_EQ(meetingWindow({"Zoom Workplace", "Zoom Workplace – Zoom Meeting"}), 1);
    EXPECT_EQ(meetingWindow({"Zoom", "Zoom Meeting", "Zoom Meeting"}), std::nullopt);
}

TEST(ZoomSearch, StaysWithinItsLimits)
{
    const auto finds = [](const Nodes& nodes) {
        return ZoomSearch(fakeZoomProcess, never)
            .findOne(fakeWindow(nodes), {group}, ZoomSearch::ofRole({button}))
            .has_value();
    };
    EXPECT_TRUE(finds({within(7, {button})}));
    EXPECT_FALSE(finds({within(8, {button})}));
    // Nodes(180) makes 180 blank elements, the most that one parent may have. In the last check
    // each group stays below that with 139, but together they hold 278, so the search is also
    // bounded across groups.
    EXPECT_TRUE(finds({{button}, {.role = group, .children = Nodes(180)}}));
    EXPECT_FALSE(finds({{button}, {.role = group, .children = Nodes(181)}}));
    EXPECT_FALSE(finds({{button}, {.role = group, .children = Nodes(139)}, {.role = group, .children = Nodes(139)}}));
}

TEST(ReceiverLabels, ReadsOnlyExactLabels)
{
    const auto microphone = [](const QStringList& texts) {
        return ReceiverLabels::device(texts, ReceiverDirection::microphone);
    };
    // Both texts name the same device, so they agree, and the comma inside the name is kept. Two
    // different names give nothing.
    EXPECT_EQ(microphone({"Microphone Current microphone, USB, left", "Current microphone, USB, left"}), "USB, left");
    for (const auto& name : {QString(), QString(" USB"), QString("U\tSB"), QString(193, 'x')})
        EXPECT_EQ(microphone({"Current microphone, " + name}), std::nullopt);
    EXPECT_EQ(microphone({"Current microphone, A", "Current microphone, B"}), std::nullopt);
    EXPECT_EQ(microphone({"Current microphone, " + QString(192, 'x')}), QString(192, 'x'));

    EXPECT_EQ(ReceiverLabels::option({"USB, not selected, Menu item, 2 of 180"}),
              (ReceiverLabels::Option{"USB", false}));
    // A position runs from 1 to its total, and the total to 180. QString::toInt alone would let
    // the plus signs and the trailing blank through.
    for (const QString position : {"4 of 3", "0 of 3", "1 of 181", "1", "+2 of 3", "2 of +3", "2 of 3 "})
        EXPECT_EQ(ReceiverLabels::option({"USB, Selected, Menu item, " + position}), std::nullopt);

    const QString name = "Divu - Sollerin™";
    // Only the entry marked as "me" counts, so Ada is passed over. "Divu" is merely the beginning
    // of the expected name and settles nothing, and neither do two entries marked "me" or a name
    // with a blank or line break at its end, even where the texts are equal.
    EXPECT_EQ(ReceiverLabels::localName({"Ada", name + " (Host, me)"}, name), "match");
    EXPECT_EQ(ReceiverLabels::localName({"Zudiva - Sollerin™ (me)"}, name), "different");
    EXPECT_EQ(ReceiverLabels::localName({"Divu (me)"}, name), "unknown");
    EXPECT_EQ(ReceiverLabels::localName({name + " (me)", name + " (me)"}, name), "unknown");
    for (const QString& blemished : {name + " ", name + "\n"})
        EXPECT_EQ(ReceiverLabels::localName({blemished + " (me)"}, blemished), "unknown");
}

TEST(MeetingEvidence, LetsNoSignWinWhenSignsDisagree)
{
    using Snapshot = ZoomMeetingEvidence::Snapshot;
    const auto indicator = [](QString id, QString text) {
        return [=](Nodes& bar) { bar.push_back({staticText, text, id}); };
    };
    const auto count = [](QString rest) {
        return [=](Nodes& bar) { bar[3].label = "Close participants panel, opened, " + rest; };
    };
    const auto off = indicator("MeetingRecordingStatus", "Meeting recording is off");
    const auto on = indicator("record", "Recording paused");
    const auto refused = Snapshot::unknown("control");
    // A snapshot holds the microphone, the recording, the reason and the number of participants.
    // Contradicting recording signs, or the right text under the wrong identifier, make only the
    // recording unknown. A doubtful count or control refuses the whole snapshot: "1 participants"
    // has the wrong plural, "02" a leading zero.
    const std::pair<Nodes, Snapshot> cases[] = {
        {flatBar(off), {"muted", "off", "ready", 2}},
        {flatBar(on), {"muted", "on", "ready", 2}},
        {flatBar([&](Nodes& bar) { on(bar), off(bar); }), {"muted", "unknown", "ready", 2}},
        {flatBar(indicator("record", "Meeting recording is off")), {"muted", "unknown", "ready", 2}},
        {flatBar(count("1 participant")), {"muted", "unknown", "ready", 1}},
        {flatBar(count("1 participants")), refused},
        {flatBar(count("02 participants")), refused},
        {flatBar(count("10001 participants")), refused},
        {flatBar([](Nodes& bar) { bar[0].enabled = false; }), refused},
        {flatBar([](Nodes& bar) { bar.push_back(bar[1]); }), refused},
    };
    for (const auto& row : cases) {
        ZoomMeetingEvidence::Bar bar;
        // The bar takes the elements one by one and without their tree, so no window is needed
        // here.
        for (const auto& node : row.first)
            bar.receive(node.id, {node.label}, node.help, node.enabled);
        EXPECT_EQ(bar.snapshot(), row.second) << &row - cases;
    }
}

TEST(MeetingMedia, HoldsSpeechUnlessFreshEvidenceShowsAnOpenMicrophone)
{
    using enum MeetingMedia::Decision;
    Defaults defaults;
    double now = 100;
    const auto probe = [](auto, auto, auto) { return MeetingMedia::Snapshot{"open", "on", "ready", 3}; };
    MeetingMedia media(
        defaults, [&] { return now; }, ZoomMeetingEvidence(probe));
    const MeetingMedia::Speech starting{.verify = true, .expectsSpeech = true, .initial = true};
    const MeetingMedia::Speech running{.verify = true, .expectsSpeech = true};
    // No evidence has arrived yet, so speech that is about to start has to wait.
    EXPECT_EQ(media.decision(starting), wait);

    ASSERT_TRUE(waitUntil([&] {
        media.refresh({{routes, peer}}, MeetingMedia::Refresh::force, {});
        return media.evidence().reason == "ready";
    }));
    EXPECT_EQ(media.decision(starting), allow);
    EXPECT_EQ(media.notice({.live = true}), "recordingAndLive");
    // Four seconds make the evidence too old. Running speech that asks for verification must stop,
    // while speech that doesn't ask is allowed without evidence.
    now += 4;
    EXPECT_EQ(media.evidence().reason, "expired");
    EXPECT_EQ(media.decision(running), stop);
    EXPECT_EQ(media.decision({.expectsSpeech = true}), allow);

    media.refresh({{routes, peer}}, MeetingMedia::Refresh::whenDue, {});
    EXPECT_EQ(media.evidence().reason, "checking");
    // The clock moves on while the second check is under way. Its result arrives, but 1.51 s after
    // the start it already counts as expired.
    now += 1.51;
    ASSERT_TRUE(waitUntil([&] { return media.hasResult(); }));
    EXPECT_EQ(media.evidence().reason, "expired");

    const Json compact{{"action", "configure"}, {"style", "compact"}, {"revision", 1}};
    EXPECT_EQ(media.dispatch(compact, {}, {})["revision"], 2);
    // The first request raised the revision to 2, so repeating it with 1 is stale.
    EXPECT_EQ(media.dispatch(compact, {}, {})["error"], "stale");
    EXPECT_EQ(MeetingMedia(defaults).style(), "compact");
}

TEST(ZoomWorkplaceMic, PressesOnlyWhatWasReviewedAndNeverTwice)
{
    using Result = ZoomWorkplaceMic::Result;
    struct Case {
        bool buttonReplaced;
        std::optional<bool> pressAnswer;
        Result result;
    };
    const Result uncertain{"unknown", "uncertain", true};
    // A replaced button is never pressed. A press without an answer reports a change, and after
    // any answer the result stays uncertain, even for true, because the scene goes on showing the
    // same state.
    for (const auto& row :
         {Case{true, true, {"unknown", "changed", false}}, Case{false, std::nullopt, {"unknown", "changed", false}},
          Case{false, false, uncertain}, Case{false, true, uncertain}}) {
        std::atomic<int> presses = 0;
        ZoomWorkplaceMic::Snapshot scene{.button = fakeWindow(),
                                         .press = [&](auto) { return ++presses, row.pressAnswer; }};
        // The probe copies the scene at each call, so a button replaced later is what the next
        // look finds.
        const auto mic = std::make_shared<ZoomWorkplaceMic>([&](auto, auto, auto) { return scene; });
        std::optional<Result> result;
        const auto valid = [] { return true; };
        const auto keep = [&](const Result& answer) { result = answer; };
        // Taking the result also clears it, so the next wait can't succeed on an old answer. After
        // a timeout the empty Result fails the comparison.
        const auto answer = [&] {
            return waitUntil([&] { return result.has_value(); }) ? *std::exchange(result, {}) : Result();
        };

        mic->observe(routes, peer, valid, keep);
        EXPECT_EQ(answer().state, "unmuted");
        if (row.buttonReplaced)
            scene.button = fakeWindow();
        mic->request(true, QUuid::createUuid(), routes, peer, valid, keep);
        EXPECT_EQ(answer(), row.result);
        // The first request has used up what was observed. A new identifier doesn't help, and the
        // count of presses stays as it was.
        mic->request(true, QUuid::createUuid(), routes, peer, valid, keep);
        EXPECT_EQ(answer().reason, "denied");
        EXPECT_EQ(presses, row.buttonReplaced ? 0 : 1);
    }
}

} // namespace
} // namespace sollerin
