/*
 * Runs device sessions from proposal to loss against a joined meeting peer, with the app's side
 * played by hooks that the fixture installs. A session begins in one of three ways: a click on the
 * panel's handover button, a start with the reviewed ticket, or a live pair that is already
 * verified. The hooks read the fixture's members when they are called, so a test changes the
 * client, the grant or the frames midway and watches how the controller reacts. Ends that come
 * from timers or other threads are awaited with waitUntil.
 */
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"
#include "tests/support/meeting/MeetingPeer.h"
#include "tests/support/webcam/WebcamFixture.h"

#include <QGuiApplication>

namespace sollerin {
namespace {

using testing::HasSubstr;

struct DeviceSession : testing::Test {
    DeviceSession()
    {
        storePermission(Permission::microphone, PermissionStatus::authorized);
        storePermission(Permission::accessibility, PermissionStatus::notDetermined);
        // The prompt only stores its reply callback, so the test decides when, and whether, the
        // user answers.
        installPermissionWindows({.prompt = [this](Permission, auto reply) { answer = reply; }});
        devices.canStart = devices.hasAvatar = [] { return true; };
        devices.handoffClient = [this] { return client; };
        devices.handoffIdentity = [] { return DeviceController::Identity{"Orla"}; };
        // Records the call even if the grant is then refused, so an empty value proves that no
        // grant was asked for.
        devices.grantHandoff = [this](const auto&, bool manageMic) {
            granted = manageMic;
            return grants;
        };
        devices.interrupt = [this](const QString& sentence) { interruptions << sentence; };
        devices.frameGeneration = [] { return 1; };
        // Delivers a full frame of 1280 × 720 pixels at 4 bytes each, 3,686,400 bytes, before the
        // call returns.
        devices.frame = [](auto done) { done(QByteArray(1280 * 720 * 4, '\xff')); };
    }

    // Members are destroyed in reverse order, so the interruptions and the client go before the
    // controller whose hooks use them. Stopping here, while they all still exist, keeps those
    // hooks valid.
    ~DeviceSession() override { devices.stop("Done."); }

    // Shows the assistant's proposal of a solo test with an open microphone, with the meeting client on the pair.
    DevicePanel& propose()
    {
        // A second proposal in the same test keeps the peer that has already joined.
        zoom = zoom ? std::move(zoom) : MeetingPeer::join();
        devices.stageDevices({{"route", "compatibility"},
                              {"mic", true},
                              {"speaker", true},
                              {"webcam", false},
                              {"preferDuplex", true},
                              {"preferSolo", true},
                              {"preferOpenMic", true},
                              {"rememberSolo", true}});
        devices.open(&window);
        return *static_cast<DevicePanel*>(ui::attachedSheet(&window));
    }

    // The wanted values override a setup with every device off, so a test names just what it
    // switches on. The ticket comes from the review of that very setup.
    bool start(const Json& wanted)
    {
        devices.stageDevices(
            merged({{"route", "compatibility"}, {"mic", false}, {"speaker", false}, {"webcam", false}}, wanted));
        return succeeded(devices.assistantStart(textAt(devices.assistantReview(), "ticket").value_or("")));
    }

    static std::string status(const DevicePanel& panel) { return panel.status->text().toStdString(); }

    std::unique_ptr<MeetingPeer> zoom;
    ui::Window window{"Room", {800, 720}};
    // Must stay ahead of the controller, which is constructed with it.
    Defaults defaults;
    DeviceController devices{defaults};
    QString client = "Codex";
    bool grants = true;
    // Empty until a grant is asked for, then whether the grant covers managing the microphone.
    std::optional<bool> granted;
    // The reply to the latest permission prompt, still to be called.
    std::function<void(bool)> answer;
    QStringList interruptions;
};

TEST_F(DeviceSession, AProposalIsHandedOverAfterBothPermissions)
{
    // Undoes the fixture's authorization, so that the microphone is asked for before
    // accessibility.
    storePermission(Permission::microphone, PermissionStatus::notDetermined);
    auto& panel = propose();
    ASSERT_FALSE(panel.summary->isHidden());
    panel.handover->click();
    EXPECT_THAT(status(panel), HasSubstr("Waiting for macOS microphone access"));

    // The member is emptied before the reply runs, so the wait below can only be satisfied by the
    // second prompt, for accessibility.
    std::exchange(answer, nullptr)(true);
    ASSERT_TRUE(waitUntil([&] { return bool(answer); }));
    EXPECT_EQ(devices.accessSetupState(), "waiting");
    EXPECT_FALSE(devices.isOn());

    answer(true);
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_FALSE(devices.panelOpen());
    EXPECT_TRUE(devices.canKeepOpen());
    EXPECT_TRUE(SoloPreset::load(defaults));
}

// The user grants the permission on the settings page, and the handover goes on as soon as they come back.
TEST_F(DeviceSession, ComingBackToTheAppFinishesTheAccessibilityWait)
{
    auto& panel = propose();
    panel.handover->click();
    ASSERT_TRUE(waitUntil([&] { return bool(answer); }));
    EXPECT_EQ(devices.accessSetupState(), "waiting");

    storePermission(Permission::accessibility, PermissionStatus::authorized);
    // Leaving the app must not trigger the recheck, although the permission is already stored.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(granted);
    // Nothing waits after this signal, so the recheck and the grant have to happen while it is
    // being delivered.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(granted, true);
    EXPECT_TRUE(devices.isOn());
}

TEST_F(DeviceSession, NothingRunsWhenTheConsentNoLongerFits)
{
    storePermission(Permission::accessibility, PermissionStatus::authorized);
    auto& panel = propose();
    // The panel was opened for another client, so its consent does not cover this one, and the
    // click stops before any grant is asked for.
    client = "Claude Code";
    panel.handover->click();
    EXPECT_THAT(status(panel), HasSubstr("The setup changed"));
    EXPECT_FALSE(granted);

    // This time the click gets as far as the grant, whose refusal must leave the devices off.
    grants = false;
    panel.handover->click();
    EXPECT_EQ(status(panel), "Handover unavailable. No listening permission was retained.");
    EXPECT_FALSE(devices.isOn());
    panel.done->click();

    // A permission denied beforehand disables the button, instead of letting the click fail.
    storePermission(Permission::microphone, PermissionStatus::denied);
    EXPECT_FALSE(propose().handover->isEnabled());
    EXPECT_FALSE(panel.micSettings->isHidden());
}

TEST_F(DeviceSession, TheAudiosOwnLossBeatsTheCallersWordsAndGreetsTheNextOpening)
{
    zoom = MeetingPeer::join();
    ASSERT_TRUE(start({{"mic", true}, {"speaker", true}, {"preferDuplex", true}}));
    // Taken while the session runs, because its first loss is read after the session has ended.
    const auto audio = devices.audio();
    devices.revokeHandoff = [this] {
        devices.revokeHandoff = nullptr;
        devices.stop("Entered again.");
    };
    zoom.reset();
    ASSERT_TRUE(waitUntil([&] { return !devices.isOn(); }));

    ASSERT_TRUE(audio->firstLoss());
    // Exactly one sentence arrives, that of the audio's loss; the words of the nested stop do not
    // appear.
    EXPECT_EQ(interruptions, QStringList{message(*audio->firstLoss())});
    EXPECT_EQ(textAt(devices.deviceStatus(), "lastFailure"), rawValue(*audio->firstLoss()));
    devices.open(&window);
    EXPECT_EQ(static_cast<DevicePanel*>(ui::attachedSheet(&window))->status->text(), interruptions.first());
}

// Another component has verified the pair; the session starts on exactly that pair, and only when nothing else waits.
TEST_F(DeviceSession, ALivePairStartsOnlyOnTheVerifiedPair)
{
    zoom = MeetingPeer::join();
    const auto routes = BlackHoleRoutes::current();
    const auto peer = routes ? routes->verifiedZoomDuplexPeer() : std::nullopt;
    ASSERT_TRUE(peer);
    const DeviceController::LivePair pair{.camera = false,
                                          .pinned = *routes,
                                          .peer = *peer,
                                          .meeting = {uptime() + 600, uptime() + 900},
                                          .consentOnly = true};

    // Each refusal up to the start has a single cause: the open panel, a foreign peer, a camera
    // without an avatar, then a denied microphone. Each cause but the missing avatar is removed
    // before the next step.
    devices.open(&window);
    EXPECT_FALSE(devices.beginLivePair(pair));
    static_cast<DevicePanel*>(ui::attachedSheet(&window))->done->click();
    auto elsewhere = pair;
    elsewhere.peer = AudioProcessId(std::to_underlying(*peer) + 1);
    EXPECT_FALSE(devices.beginLivePair(elsewhere));
    auto pictured = pair;
    pictured.camera = true;
    devices.hasAvatar = [] { return false; };
    EXPECT_FALSE(devices.beginLivePair(pictured));
    storePermission(Permission::microphone, PermissionStatus::denied);
    EXPECT_FALSE(devices.beginLivePair(pair));
    EXPECT_FALSE(devices.isOn());

    storePermission(Permission::microphone, PermissionStatus::authorized);
    // The avatar is still missing here, which does not matter to a pair without a camera.
    ASSERT_TRUE(devices.beginLivePair(pair));
    EXPECT_EQ(devices.active(), DeviceSelection::audio);
    const auto agreements = devices.assistantAgreements();
    // Merging changes nothing if the agreements already hold these three values, so this compares
    // them and ignores the other keys.
    EXPECT_EQ(merged(agreements, {{"active", true}, {"mediaApproved", false}, {"duplexTested", false}}), agreements);
    EXPECT_FALSE(devices.beginLivePair(pair));
}

TEST_F(DeviceSession, AStalledMainThreadEndsIt)
{
    ASSERT_TRUE(start({{"mic", true}}));
    // Sleeping blocks the event loop, so no timer of this thread can fire for 1.2 seconds. Which
    // of the two losses is noticed first depends on timing, hence either is accepted.
    std::this_thread::sleep_for(1200ms);
    ASSERT_TRUE(waitUntil([&] { return !devices.isOn(); }));
    EXPECT_TRUE(isOneOf(devices.lastFailure()->cause, DeviceLoss::latePulse, DeviceLoss::audioExpired));
}

TEST_F(DeviceSession, FramesThatStopComingEndIt)
{
    ASSERT_TRUE(start({{"webcam", true}}));
    // Also returns if the session ends early, instead of waiting for a readiness that cannot come.
    ASSERT_TRUE(waitUntil([&] { return devices.ready() || !devices.isOn(); }));
    devices.frame = [](auto done) { done(std::nullopt); };
    ASSERT_TRUE(waitUntil([&] { return !devices.isOn(); }));
    EXPECT_TRUE(isOneOf(devices.lastFailure()->cause, DeviceLoss::videoStalled, DeviceLoss::latePulse));
    // The node may vanish a little after the session is off, so this waits as well.
    EXPECT_TRUE(waitUntil([] { return !hasVideoNode(LiveAvatarOutput::node); }));
}

} // namespace
} // namespace sollerin
