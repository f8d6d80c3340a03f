/*
 * Runs the receiver, the microphone control and the meeting evidence against a MeetingClient,
 * whose state lists the buttons pressed, so the tests can check what was touched as well as the
 * outcome. Static helpers turn the asynchronous calls into plain results. Without a plan, transact
 * switches the devices; given the plan of an earlier switch, it puts them back. Most scenarios
 * report trouble by returning false, which lets onceUndisturbed try again, where a failed
 * expectation would stay failed.
 */
#include "Sollerin/zoom/ReceiverSettings.h"
#include "Sollerin/zoom/WorkplaceReceiver.h"
#include "Sollerin/zoom/ZoomMeetingEvidence.h"
#include "Sollerin/zoom/ZoomWorkplaceMic.h"
#include "platform/security/Enrolment.h"
#include "platform/system/Permissions.h"
#include "tests/control/Peers.h"
#include "tests/support/Widgets.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/zoom/MeetingClient.h"

// Over the real accessibility bus. The readers rightly give up on a client that answers slowly, so each scenario gets
// a fresh client and several tries on a busy machine.

namespace sollerin {
namespace {

using Result = ZoomWorkplaceMic::Result;
using Snapshot = ZoomMeetingEvidence::Snapshot;

class ZoomTest : public testing::Test {
protected:
    void SetUp() override { storePermission(Permission::accessibility, PermissionStatus::authorized); }

    static ReceiverResult transact(const std::optional<ReceiverPlan>& lease = std::nullopt)
    {
        WorkplaceReceiver receiver;
        return ReceiverTransaction(receiver, uptime, {uptime() + 60, [] { return true; }}).perform(lease);
    }

    static AudioProcessId peer() { return routes().verifiedZoomDuplexPeer().value_or(AudioProcessId::none); }
    static BlackHoleRoutes routes() { return BlackHoleRoutes::current().value(); }

    template <typename Value>
    static Value await(const std::function<void(std::function<void(Value)>)>& start)
    {
        std::optional<Value> value;
        start([&](Value answer) { value = answer; });
        EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
        return value.value_or(Value());
    }

    static Result setMuted(bool muted)
    {
        const auto mic = std::make_shared<ZoomWorkplaceMic>();
        const auto valid = [] { return true; };
        // A request follows an observation on the same object; if that fails, its result is
        // returned and no request is made.
        const auto observed = await<Result>([&](auto done) { mic->observe(routes(), peer(), valid, done); });
        return !observed.ok() ? observed : await<Result>([&](auto done) {
            mic->request(muted, QUuid::createUuid(), routes(), peer(), valid, done);
        });
    }

    static Snapshot evidence()
    {
        // The reader is a temporary that is gone before await begins to wait, so the answer must
        // not depend on it.
        return await<Snapshot>([](auto done) { ZoomMeetingEvidence().read(routes(), peer(), done); });
    }

    static bool shows(MeetingClient& zoom, const Json& members)
    {
        const Json state = zoom.state();
        // Laying the members over the state changes nothing only if the state holds them already,
        // so members that are left out are not compared.
        return merged(state, members) == state;
    }
};

TEST_F(ZoomTest, SwitchesBothDevicesAndRestoresThem)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        const auto switched = transact();
        // The list is compared whole and in order, so an extra press fails it. The microphone goes
        // first, then the speaker.
        const Json presses = {"Settings", "Audio row", "microphone", "BlackHole 2ch", "speaker", "BlackHole 16ch"};
        if (switched.error ||
            !shows(zoom, {{"microphone", "BlackHole 2ch"}, {"speaker", "BlackHole 16ch"}, {"presses", presses}}))
            return false;

        zoom.joinMeeting();
        // The refused restore must leave the plan usable, since the same one is used again after
        // the meeting.
        if (transact(switched.plan).error != ReceiverFailure::busy)
            return false;
        zoom.leaveMeeting();
        return !transact(switched.plan).error &&
               shows(zoom, {{"microphone", "Desk Microphone"}, {"speaker", "Desk Speakers"}});
    }));
}

TEST_F(ZoomTest, GivesTheDevicesBackByItselfAfterTheMeeting)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        ui::Window window("Room", {800, 600});
        ReceiverSettings settings(&window);
        settings.dispatch({{"action", "prepare"}, {"revision", 1}}, codexPeer, true, [] { return true; });
        // The speaker is switched last, so seeing it on its target means the microphone's turn has
        // passed.
        if (!pressButton(ui::attachedSheet(&window), "Allow this setup") ||
            !waitUntil([&] { return !settings.pending(); }) || !shows(zoom, {{"speaker", "BlackHole 16ch"}}))
            return false;

        zoom.joinMeeting();
        settings.didStart();
        // The name check queues behind the probe of the meeting window.
        await<QString>([&](auto done) { settings.readSelfName({}, done); });
        zoom.leaveMeeting();
        settings.didEnd();
        return waitUntil([&] { return !settings.hasPlan(); }) &&
               settings.phase() == ReceiverSettings::Phase::restored &&
               shows(zoom, {{"microphone", "Desk Microphone"}, {"speaker", "Desk Speakers"}});
    }));
}

TEST_F(ZoomTest, StopsAtOnceWhenTheClientChangesHangsOrExitsHalfWay)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        // The client moves its own speaker as soon as the microphone is chosen. The four presses
        // show that the transaction ends there and does not choose a speaker over the new one.
        zoom.change({{"afterChoice", {{"speaker", "Headset"}}}});
        return transact().error == ReceiverFailure::uncertain &&
               shows(zoom, {{"presses", {"Settings", "Audio row", "microphone", "BlackHole 2ch"}}});
    }));
    for (const auto* fate : {"hang", "exit"}) {
        EXPECT_TRUE(onceUndisturbed([&] {
            MeetingClient zoom;
            zoom.change({{"afterChoice", fate}});
            // The order matters: the first call has already made a choice whose outcome is
            // unknown, the second finds a client it cannot use at all.
            return transact().error == ReceiverFailure::uncertain && transact().error == ReceiverFailure::unavailable;
        })) << fate;
    }
}

TEST_F(ZoomTest, TouchesNoClientWithoutPermissionOrEnrolment)
{
    MeetingClient zoom;
    storePermission(Permission::accessibility, PermissionStatus::denied);
    EXPECT_EQ(transact().error, ReceiverFailure::accessibility);
    // Grants the permission again, so that the next refusal comes from the missing enrolment.
    SetUp();
    ASSERT_TRUE(unenrol(ProgramRole::zoom));
    EXPECT_EQ(transact().error, ReceiverFailure::unavailable);
    EXPECT_TRUE(shows(zoom, {{"presses", Json::array()}}));
}

TEST_F(ZoomTest, PressesTheMuteButtonOfEitherBarOnce)
{
    for (const bool toolbar : {false, true}) {
        EXPECT_TRUE(onceUndisturbed([&] {
            MeetingClient zoom;
            zoom.joinOnThePair({{"toolbar", toolbar}});
            if (setMuted(true) != Result::observed(true, false) || setMuted(false) != Result::observed(false, true))
                return false;
            // The client starts muted, so the first call presses nothing and the second presses
            // once. Now the button has no effect: one more press, with no retry, makes the two in
            // the list.
            zoom.change({{"deaf", true}});
            return setMuted(true) == Result{"unknown", "uncertain", true} &&
                   shows(zoom, {{"muted", false}, {"presses", {"audio", "audio"}}});
        })) << toolbar;
    }
}

TEST_F(ZoomTest, ReadsTheMeetingAndTheOwnName)
{
    EXPECT_TRUE(onceUndisturbed([] {
        const auto name = [] {
            return WorkplaceReceiver().selfName("Divu - Sollerin™", uptime() + 60).value_or("failed");
        };
        MeetingClient zoom;
        zoom.joinOnThePair();
        if (evidence() != Snapshot{"muted", "off", "ready", 2} || name() != "match")
            return false;
        // The new name shares only its ending with the expected one, which must not pass as a
        // match.
        zoom.change({{"muted", false}, {"recording", true}, {"participants", 3}, {"name", "Zudiva - Sollerin™"}});
        return evidence() == Snapshot{"open", "on", "ready", 3} && name() == "different" &&
               setMuted(true).reason == "control";
    }));
}

} // namespace
} // namespace sollerin
