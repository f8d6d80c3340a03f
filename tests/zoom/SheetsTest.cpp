/*
 * Drives ReceiverSettings and SDKPreference through dispatch, as a peer would, and answers the
 * sheets they attach to the window by clicking their buttons. In the fixture, FakeZoom plays the
 * client: it holds the devices and the meeting window, and can refuse or ignore a choice. A test
 * usually prepares, clicks and waits until nothing is pending before it compares phase, reason and
 * devices, because work goes on after the click. Clock and authority are test variables, so both
 * can run out halfway.
 */
#include "Sollerin/zoom/ReceiverSettings.h"
#include "Sollerin/zoom/SDKPreference.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Kit.h"
#include "tests/control/Peers.h"
#include "tests/support/main/Testing.h"
#include "tests/zoom/FakeElement.h"

namespace sollerin {
namespace {

using Phase = ReceiverSettings::Phase;

const ReceiverPair ownDevices{"USB", "Speakers"};

QAbstractButton* sheetButton(const QWidget& window, const QString& title)
{
    for (auto* const button : ui::attachedSheet(&window)->findChildren<QAbstractButton*>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

class FakeZoom final : public ReceiverClient {
public:
    ReceiverRead<ReceiverUse> inspect(double) override
    {
        const std::scoped_lock lock(mutex);
        ++inspections;
        return ReceiverUse{{}, room};
    }
    ReceiverRead<ReceiverPair> read(const ReceiverToken&, const ReceiverLimits&) override { return devices; }
    ReceiverRead<void> set(ReceiverDirection direction, const QString& device, const ReceiverPair&,
                           const ReceiverToken&, const ReceiverLimits&) override
    {
        // An empty optional equals no direction, so by default nothing is refused. A refusal
        // returns before the count, while an ignored choice is counted and reported as done but
        // leaves the device as it was.
        if (direction == refuses)
            return std::unexpected(ReceiverFailure::unsupported);
        ++choices;
        if (direction != ignores)
            devices[direction] = device;
        return {};
    }

    void showMeeting(Element window)
    {
        const std::scoped_lock lock(mutex);
        room = std::move(window);
    }

    std::mutex mutex;
    Element room;
    ReceiverPair devices = ownDevices;
    std::optional<ReceiverDirection> refuses;
    std::optional<ReceiverDirection> ignores;
    std::atomic<int> inspections = 0;
    int choices = 0;
};

class ReceiverSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings.changed = [this] { told.push_back(settings.phase()); };
    }
    Reply ask(const QString& action, const DeviceStartPeer& peer = codexPeer)
    {
        // The revision is fetched anew for each request, so a stale answer to ask comes from the
        // state of the settings and not from an old number.
        const Json request{{"action", action}, {"revision", status()["revision"]}};
        // Reads the member at each call, so a test can take authority away after the request was
        // accepted.
        return settings.dispatch(request, peer, true, [this] { return authorized; });
    }
    Reply status()
    {
        return settings.dispatch({{"action", "status"}}, codexPeer, true, [] { return true; });
    }

    QString settled()
    {
        EXPECT_TRUE(waitUntil([this] { return !settings.pending(); }));
        return *textAt(status(), "phase") + ' ' + *textAt(status(), "reason");
    }
    QString switched()
    {
        ask("prepare");
        sheetButton(window, "Allow this setup")->click();
        return settled();
    }
    // Takes a switched setup through a meeting and leaves it waiting: the window is still shown
    // after didEnd, so nothing may be restored yet. Callers then remove or replace the window.
    void holdMeeting()
    {
        zoom->showMeeting(fakeWindow());
        settings.didStart();
        // The name check queues behind the probe of the meeting window.
        bool probed = false;
        settings.readSelfName({}, [&](auto) { probed = true; });
        ASSERT_TRUE(waitUntil([&] { return probed; }));
        settings.didEnd();
        EXPECT_EQ(settled(), "waiting busy");
    }

    ui::Window window{"Room", {800, 600}};
    std::shared_ptr<FakeZoom> zoom = std::make_shared<FakeZoom>();
    std::shared_ptr<std::atomic<double>> skipped = std::make_shared<std::atomic<double>>(0);
    bool authorized = true;
    ReceiverSettings settings{&window, zoom, [skipped = skipped] { return uptime() + *skipped; }};
    // The phases as the owner was told of them.
    std::vector<Phase> told;
};

TEST_F(ReceiverSettingsTest, RestoresOnlyWhatItSwitchedOnceTheMeetingHasGone)
{
    // The microphone is already on its target, so only the speaker is switched and later put back:
    // choices ends at 1 + 1 = 2, and micOwned is false.
    zoom->devices.microphone = "BlackHole 2ch";
    EXPECT_EQ(switched(), "prepared verified");
    EXPECT_EQ(zoom->devices, ReceiverPair::target());
    EXPECT_EQ(status()["micOwned"], false);
    EXPECT_EQ(errorOf(ask("restore", otherCodexPeer)), "denied");

    holdMeeting();
    zoom->showMeeting(nullptr);
    ASSERT_TRUE(waitUntil([this] { return !settings.hasPlan(); }));
    EXPECT_EQ(settled(), "restored verified");
    EXPECT_EQ(zoom->devices, (ReceiverPair{"BlackHole 2ch", "Speakers"}));
    EXPECT_EQ(zoom->choices, 2);
    EXPECT_EQ(told, (std::vector{Phase::review, Phase::preparing, Phase::prepared, Phase::active, Phase::waiting,
                                 Phase::restoring, Phase::restored}));
}

TEST_F(ReceiverSettingsTest, LeavesAnotherMeetingAndTheUsersOwnChoiceAlone)
{
    switched();
    // Two choices were made so far. The count staying at 2 shows that one changed device stops the
    // whole restore, so the speaker is not put back either.
    zoom->devices.microphone = "Headset";
    ask("restore");
    EXPECT_EQ(settled(), "held changed");
    EXPECT_EQ(zoom->choices, 2);

    switched();
    holdMeeting();
    zoom->showMeeting(fakeWindow());
    ASSERT_TRUE(waitUntil([this] { return !settings.hasPlan(); }));
    EXPECT_EQ(settled(), "held changed");
}

TEST_F(ReceiverSettingsTest, AHalfDoneSwitchMustBeWithdrawnBeforeTheNext)
{
    zoom->refuses = ReceiverDirection::speaker;
    EXPECT_EQ(switched(), "held partial");
    EXPECT_EQ(errorOf(ask("prepare")), "stale");
    ask("withdraw");

    // Moves the speaker from refused to ignored. The final count of 2 is the microphone in the
    // first round and the ignored speaker in the second; the microphone still sits on its target
    // and is not chosen again.
    zoom->ignores = std::exchange(zoom->refuses, std::nullopt);
    EXPECT_EQ(switched(), "held uncertain");
    EXPECT_EQ(zoom->choices, 2);
}

TEST_F(ReceiverSettingsTest, NothingIsSwitchedWithoutTimeAndAuthority)
{
    ask("prepare");
    EXPECT_EQ(errorOf(ask("prepare")), "busy");
    *skipped = 90;
    // The 90 seconds passed with the sheet open, so the click comes too late to allow anything.
    sheetButton(window, "Allow this setup")->click();
    EXPECT_EQ(settled(), "withdrawn none");

    ask("prepare");
    sheetButton(window, "Allow this setup")->click();
    // Taken away between the click and the work that follows it, so authority must be asked for
    // again before the first choice.
    authorized = false;
    EXPECT_EQ(settled(), "held expired");

    authorized = true;
    ask("prepare");
    ui::endSheet(ui::attachedSheet(&window));
    EXPECT_EQ(settled(), "withdrawn none");
    EXPECT_EQ(zoom->choices, 0);
}

TEST_F(ReceiverSettingsTest, AMalformedOrOutdatedRequestChangesNothing)
{
    const Json revision = status()["revision"];
    // A wrong set of members or a non-boolean autoRestore is invalid; an unusable revision or an
    // unknown action is stale. From a fresh revision of 1, the two sums send 2.5 and 2.
    const std::pair<Json, const char*> refusals[] = {
        {{{"action", "status"}, {"revision", revision}}, "invalid"},
        {{{"revision", revision}}, "invalid"},
        {{{"action", "prepare"}, {"revision", revision}, {"people", 2}}, "invalid"},
        {{{"action", "prepare"}, {"revision", revision}, {"autoRestore", 1}}, "invalid"},
        {{{"action", "prepare"}, {"revision", true}}, "stale"},
        {{{"action", "prepare"}, {"revision", revision.get<double>() + 1.5}}, "stale"},
        {{{"action", "prepare"}, {"revision", revision.get<int>() + 1}}, "stale"},
        {{{"action", "prepare"}}, "stale"},
        {{{"action", "switch"}, {"revision", revision}}, "stale"},
    };
    for (const auto& [request, refusal] : refusals)
        EXPECT_EQ(errorOf(settings.dispatch(request, codexPeer, true, [] { return true; })), refusal) << request;
    EXPECT_EQ(errorOf(settings.dispatch({{"action", "status"}}, codexPeer, true, [] { return false; })), "denied");
    EXPECT_EQ(status()["revision"], revision);
    EXPECT_EQ(status()["phase"], "idle");
    EXPECT_FALSE(ui::attachedSheet(&window));

    ask("prepare");
    EXPECT_EQ(errorOf(ask("withdraw", otherCodexPeer)), "denied");
    EXPECT_EQ(ask("withdraw")["phase"], "withdrawn");
    EXPECT_EQ(ask("withdraw")["phase"], "withdrawn");
}

TEST(SDKPreference, IsSavedOnlyWithTheBoxTickedAndReadOnlyInItsExactForm)
{
    ui::Window window("Room", {800, 600});
    Defaults defaults;
    SDKPreference preference(&window, defaults);
    const auto ask = [&](const QString& action, const Json& revision, bool idle = true) {
        return preference.dispatch({{"action", action}, {"revision", revision}}, {.installed = true, .idle = idle});
    };
    // Unlike in ReceiverSettings, a fractional revision is malformed here and not stale.
    EXPECT_EQ(errorOf(ask("review", 1.5)), "invalid");
    EXPECT_EQ(errorOf(ask("review", 2)), "stale");
    EXPECT_EQ(errorOf(ask("review", 1, false)), "busy");
    EXPECT_EQ(ask("withdraw", 1)["revision"], 1);

    EXPECT_EQ(ask("review", 1)["reason"], "operator_review");
    sheetButton(window, "Save preference")->click();
    // Without the tick nothing is saved and the sheet stays open, so its buttons can still be
    // found below.
    EXPECT_FALSE(preference.acknowledged());
    sheetButton(window, "Prefer the Zoom SDK automatically when eligible")->click();
    sheetButton(window, "Save preference")->click();
    // The revision has moved from 1 to 3 by now. With the preference saved, another review opens
    // no sheet.
    EXPECT_EQ(ask("review", 3)["reason"], "provider_authorization_required");
    EXPECT_FALSE(ui::attachedSheet(&window));

    const auto key = "meeting.zoomSDK.preference.v1";
    const Json saved = *defaults.value(key);
    for (const Json& fault :
         {Json{{"prefer", 1}}, Json{{"at", wallTime() + 3600}}, Json{{"more", 1}}, Json{{"policy", "2"}}}) {
        // Each fault is laid over the same good copy, so one thing is wrong at a time: a number
        // for a boolean, a time an hour ahead, an extra member, a string for the policy.
        defaults.set(key, merged(saved, fault));
        EXPECT_FALSE(preference.acknowledged()) << fault;
    }
}

} // namespace
} // namespace sollerin
