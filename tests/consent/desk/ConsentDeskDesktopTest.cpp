/*
 * Runs the consent desk against real audio devices and a simulated meeting, from the prepared
 * notice to the moment the plan is consumed. A test presses the desk's buttons, lets the meeting
 * peer speak and then asks whether a live plan is covered. Agreement counts only for the stated
 * group, duration and features, for the assistant that asked and for an unchanged route. A timer
 * in the fixture drives the desk while it collects, so several results arrive only after waiting.
 */
#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LivePlan.h"
#include "platform/core/Defaults.h"
#include "platform/system/Permissions.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/Widgets.h"
#include "tests/support/meeting/MeetingPeer.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

namespace sollerin {
namespace {

// The desk with real devices and a stand-in meeting, owned as the realtime controller owns it.
struct Check {
    // The given options override a default of two people, ten minutes and no avatar. Permission,
    // callbacks and the route are set before prepare is called, and the meeting has already joined
    // by then as a member.
    explicit Check(const Json& options = Json::object(), DeviceStartPeer operatorPeer = {.pid = 42, .client = "claude"})
        : peer(std::move(operatorPeer))
    {
        storePermission(Permission::microphone, PermissionStatus::authorized);
        devices.canStart = desk.valid = [] { return true; };
        desk.onStop = [this] { desk.end("stop"); };
        const auto route = BlackHoleRoutes::current().value();
        prepared = desk.prepare(merged({{"people", 2}, {"seconds", 600}, {"avatar", false}}, options), peer, profile,
                                route, route.verifiedZoomDuplexPeer().value());
        // The desk does not tick by itself here. A tick that fails while answers are collected
        // ends the check as changed, at the latest about half a second after the cause.
        ticks.repeat(500ms, [this] {
            if (desk.collecting() && !desk.tick())
                desk.end("changed");
        });
    }

    Json status(const char* key) { return desk.status(peer)[key]; }
    bool press(const QString& title) { return pressButton(&window, title); }

    // The request takes its seconds from the candidate, so a longer plan is refused for exceeding
    // the notice and not for contradicting its own request.
    bool matches(const LivePlan& candidate)
    {
        return desk.matches({{"consentSession", status("session")}, {"seconds", candidate.seconds}}, candidate, peer,
                            profile);
    }

    // The phase that the check is in after somebody has said this.
    Json answer(const QString& sentence)
    {
        press("They agreed to a local check · Listen");
        EXPECT_TRUE(waitUntil([&] { return status("phase") != "collecting"; }));
        Wav speech{16'000, 1, spoken(sentence)};
        // Half a second of silence, 8,000 samples at 16 kHz, goes first so that the opening word
        // is not lost while listening starts.
        speech.samples.insert(speech.samples.begin(), 8'000, 0);
        meeting->say(speech);
        EXPECT_TRUE(waitUntil([&] { return status("phase") != "listening"; }));
        // The devices must be off as soon as the answer has been judged, whatever it was.
        EXPECT_FALSE(devices.isOn());
        return status("phase");
    }

    const LivePlan plan{.mode = LiveMode::gptLive, .people = 2, .seconds = 600};
    const DeviceStartPeer peer;
    const HostProfile profile = HostProfile::builtins().front();
    std::unique_ptr<MeetingPeer> meeting = MeetingPeer::join();
    Defaults defaults;
    ui::Window window{"Room", {1036, 728}};
    DeviceController devices{defaults};
    // Comes after the window and devices it refers to, and before the timer, which is destroyed
    // first and so cannot tick a desk that is gone.
    ConsentDesk desk{&window, devices};
    Reply prepared;
    Timer ticks;
};

TEST(ConsentDesk, TheGroupIsConfirmedOnceAndOnlyForWhatTheNoticeCovers)
{
    Check check;
    // Each entry widens the plan in one respect, such as 3 people for 2 or 601 seconds for 600, so
    // a single check that is dropped shows up here.
    const std::vector<std::function<void(LivePlan&)>> wider = {
        [](LivePlan& plan) { plan.people = 3; },
        [](LivePlan& plan) { plan.seconds = 601; },
        [](LivePlan& plan) { plan.avatar = true; },
        [](LivePlan& plan) { plan.assistant = true; },
        [](LivePlan& plan) { plan.window = LivePlan::Window::text; },
        [](LivePlan& plan) { plan.activity = LivePlan::Activity::captions; },
        [](LivePlan& plan) { plan.extensionLimitSeconds = 900; },
    };
    for (const auto& widen : wider) {
        LivePlan plan = check.plan;
        widen(plan);
        EXPECT_FALSE(check.matches(plan));
    }

    // The refusals above did not spoil the agreement; the original plan still matches.
    ASSERT_TRUE(check.matches(check.plan));
    check.desk.attach();
    // Trying too early fails without using anything up: the handover and one consumption still
    // succeed afterwards, and neither works twice.
    EXPECT_FALSE(check.desk.consume(check.plan)) << "not before the user's handover";
    EXPECT_TRUE(check.desk.handover());
    EXPECT_TRUE(check.desk.consume(check.plan));
    EXPECT_FALSE(check.desk.handover() || check.desk.consume(check.plan));
    check.desk.end("route_lost");
    EXPECT_EQ(check.status("phase"), "changed");
}

TEST(ConsentDesk, ItsTitleNamesTheClientOfTheAssistantsHandoff)
{
    // The standard flag must make no difference to the title, so both values are paired with both
    // clients.
    const std::pair<DeviceStartPeer, QString> peers[] = {
        {{.pid = 42, .client = "claude", .standard = true}, "CLAUDE CODE"},
        {{.pid = 42, .client = "claude", .standard = false}, "CLAUDE CODE"},
        {{.pid = 42, .client = "codex", .standard = true}, "CODEX"},
        {{.pid = 42, .client = "codex", .standard = false}, "CODEX"},
    };
    for (const auto& [peer, client] : peers) {
        Check check({}, peer);
        EXPECT_TRUE(showsText(&check.window, "SOLLERIN™    /    " + client + "    /    2 PEOPLE    /    "))
            << client.toStdString() << (peer.standard ? "" : ", delegated");
    }
}

TEST(ConsentDesk, AnswersOnlyItsOwnAssistantOnTheCurrentRevision)
{
    // The last number is 2 to the power of 32 plus 2. Cut to 32 bits it would be 2, a valid group,
    // so it must be refused before any narrowing.
    for (const Json& bad : {Json{{"avatar", 1}}, Json{{"method", "show of hands"}}, Json{{"people", 4'294'967'298}}})
        EXPECT_EQ(Check(bad).prepared["error"], "invalid") << bad;

    Check check;
    // Reads the session afresh for each command, so only the action and the revision vary.
    const auto control = [&](const char* action, int revision) {
        return check.desk.control({{"action", action}, {"session", check.status("session")}, {"revision", revision}},
                                  check.peer);
    };
    // The process number alone makes this another peer. The refusals that follow leave the
    // revision at 1; the withdrawal raises it to 2, and after clearing even the next number is
    // stale.
    EXPECT_EQ(check.desk.status({.pid = 43})["error"], "denied");
    EXPECT_EQ(control("retry", 1)["error"], "denied");
    EXPECT_EQ(control("confirm", 1)["error"], "invalid");
    EXPECT_EQ(control("withdraw", 2)["error"], "stale");
    EXPECT_EQ(control("withdraw", 1)["phase"], "withdrawn");
    EXPECT_FALSE(check.press("Stop and withdraw")) << "the card is gone";
    EXPECT_EQ(control("clear", 2)["phase"], "cleared");
    EXPECT_EQ(control("clear", 3)["error"], "stale");
}

TEST(ConsentDesk, ACheckEndsWhenSomebodyElseIsOnTheRoute)
{
    Check check;
    // Stays in the meeting to the end of the test. The match fails at once, while the phase
    // changes only with the next tick.
    const auto eavesdropper = MeetingPeer::join();
    EXPECT_FALSE(check.matches(check.plan));
    EXPECT_TRUE(waitUntil([&] { return check.status("phase") == "changed"; }));
}

TEST(ConsentDesk, ARefusedMicrophoneEndsTheCheckBeforeAnyDeviceOpens)
{
    Check check(Json{{"method", "spoken"}});
    // Has to follow the construction of the check, which stores the permission as granted.
    storePermission(Permission::microphone, PermissionStatus::notDetermined);
    std::function<void(bool)> answerPrompt;
    // Keeps the answer to the prompt instead of giving it, so the desk can be examined while it
    // waits with the devices still off.
    installPermissionWindows({.prompt = [&](Permission, auto answer) { answerPrompt = std::move(answer); }});
    EXPECT_TRUE(check.press("They agreed to a local check · Listen"));
    installPermissionWindows({});
    EXPECT_TRUE(showsText(&check.window, "Waiting for microphone access"));
    EXPECT_FALSE(check.devices.isOn());

    // Calling an empty function would throw, so the test stops here if no prompt appeared.
    ASSERT_TRUE(answerPrompt);
    answerPrompt(false);
    EXPECT_TRUE(waitUntil([&] { return check.status("phase") == "withdrawn"; }));
}

TEST(ConsentDesk, ASpokenAgreementCountsOnceAttributedAndARefusalEndsTheCheck)
{
    EXPECT_TRUE(onceUndisturbed([] {
        Check check(Json{{"method", "spoken"}});
        saveScreenshot("consent-person");
        // Speech that was not taken as an agreement ends this attempt as failed, before the steps
        // that depend on it.
        if (check.answer("I agree to the live audio.") != "review")
            return false;
        saveScreenshot("consent-review");
        EXPECT_TRUE(check.press("I confirm person 1 agreed"));
        // One person of two is not enough; the plan matches only after the second is confirmed,
        // here by a private agreement.
        EXPECT_FALSE(check.matches(check.plan));
        EXPECT_TRUE(check.press("They agreed privately"));
        return check.matches(check.plan);
    }));
    EXPECT_TRUE(onceUndisturbed([] {
        return Check(Json{{"method", "spoken"}}).answer("No, I don't agree.") == "refused";
    }));
}

TEST(ConsentDesk, AnAnnouncedCheckMatchesOnlyAfterTheMeetingHeardTheIntroduction)
{
    EXPECT_TRUE(onceUndisturbed([] {
        Check check(Json{{"announce", true}});
        EXPECT_FALSE(check.matches(check.plan));
        saveScreenshot("consent-introduction");
        EXPECT_TRUE(check.press("Introduce " + check.profile.displayName + " now"));
        // The introduction is spoken in full, hence the longer limit.
        EXPECT_TRUE(waitUntil([&] { return check.status("notice") != "playing"; }, 90s));
        EXPECT_FALSE(check.devices.isOn());
        // Looks at what the other side received, so an introduction reported as played but silent
        // does not pass.
        const auto voiced = std::ranges::count_if(check.meeting->heard(), [](float sample) { return sample > 0.01; });
        return check.status("notice") == "played" && voiced > 48'000 && check.matches(check.plan);
    }));
}

} // namespace
} // namespace sollerin
