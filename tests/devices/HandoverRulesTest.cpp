/*
 * Checks the rules by which a handover of the devices is offered, timed, worded and announced.
 * Staged devices are reviewed under a ticket and start only with that ticket, while preferences
 * and presets pass through a Defaults object local to the test. The preflight tests pass choices
 * and clock readings in as plain numbers, so long deadlines are checked without waiting. The last
 * two tests compare the consent text with the control it grants, and follow a badge that several
 * owners share.
 */
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/devices/HandoffScope.h"
#include "Sollerin/devices/HandoverAttention.h"
#include "platform/core/Defaults.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Preflight = HandoffPreflight<int>;
using enum PermissionStatus;

TEST(DevicePanel, PassesItsOwnCheckOfStagingAndTickets)
{
    EXPECT_TRUE(DeviceController::checkAddressingUI({.preview = false}));
}

TEST(DeviceRequests, AWrongTicketKeepsTheRealOneAndAChangedPreferenceSpoilsIt)
{
    Defaults defaults;
    DeviceController devices(defaults);
    ASSERT_TRUE(
        succeeded(devices.stageDevices({{"route", "native"}, {"mic", true}, {"speaker", false}, {"webcam", false}})));
    const auto ticket = textAt(devices.assistantReview(), "ticket");

    // A wrong guess costs nothing: the same ticket is still under review afterwards.
    EXPECT_EQ(devices.assistantStart("guess"), refuse(Refusal::stale));
    EXPECT_EQ(textAt(devices.assistantReview(), "ticket"), ticket);
    // Once a preference changes, even the right ticket is stale, and the refused start leaves
    // nothing to review.
    defaults.set("speech.reviewAll", true);
    EXPECT_EQ(devices.assistantStart(*ticket), refuse(Refusal::stale));
    EXPECT_EQ(devices.assistantReview(), refuse(Refusal::consentRequired));
}

TEST(SoloPreset, ABadAddressKeepsTheRestAndABadIdleKeepsNothing)
{
    Defaults defaults;
    // With 7 as its mode, only the address falls back to its default; the idle setting stays as
    // stored.
    defaults.set(SoloPreset::key, {{"idle", "session"}, {"open", true}, {"addressMode", 7}});
    ASSERT_TRUE(SoloPreset::load(defaults));
    EXPECT_EQ(SoloPreset::load(defaults)->idle, SoloIdle::session);
    EXPECT_EQ(SoloPreset::load(defaults)->address, SoloAddressing());

    defaults.set(SoloPreset::key, {{"idle", "forever"}, {"open", true}});
    EXPECT_FALSE(SoloPreset::load(defaults));
}

TEST(HandoffPreflight, AMicrophoneAnswerCountsOnlyInTimeAndForTheSameChoice)
{
    // All rows follow a request made at 100. An answer at 189.9 is in time and one at 190 is late,
    // so the 90 seconds exclude their end; an answer dated 99, before the request, is refused too.
    const struct {
        bool allowed;
        std::optional<int> current;
        double now;
        bool succeeds;
    } cases[] = {{true, 1, 189.9, true}, {true, 1, 190, false},  {true, 1, 99, false},
                 {true, 2, 101, false},  {true, {}, 101, false}, {false, 1, 101, false}};
    for (const auto& each : cases) {
        Preflight preflight;
        ASSERT_EQ(preflight.start(1, notDetermined, 100), Preflight::Decision::request);
        // While the request is open a second start is blocked, even with the permission already
        // there.
        EXPECT_EQ(preflight.start(1, authorized, 100), Preflight::Decision::blocked);
        // An answer under a foreign id must leave the request open, or the first row could not
        // succeed next.
        EXPECT_FALSE(preflight.finish({QUuid::createUuid(), true, authorized}, 1, 101));
        EXPECT_EQ(preflight.finish({preflight.id(), each.allowed, authorized}, each.current, each.now), each.succeeds)
            << each.now;
        // The right id closes the request even when its answer is refused.
        EXPECT_FALSE(preflight.inProgress());
    }
}

TEST(HandoffPreflight, TheAccessibilityWaitCountsDownAndEnds)
{
    using enum Preflight::Check;
    // The wait begins at 0 and is over at 90, even if access is there by then. Before that, a
    // changed choice or a denied permission cancels it.
    const struct {
        int current;
        Preflight::Access access;
        double now;
        Preflight::Check expected;
    } cases[] = {{1, {false, authorized}, 89.5, waiting},
                 {1, {true, authorized}, 89.5, ready},
                 {1, {true, authorized}, 90, cancelled},
                 {2, {true, authorized}, 5, cancelled},
                 {1, {true, denied}, 5, cancelled}};
    for (const auto& each : cases) {
        Preflight preflight;
        ASSERT_TRUE(preflight.awaitAccessibility(1, 0));
        // Of the 90 seconds 79.8 are left, reported as 80.
        EXPECT_EQ(preflight.secondsLeft(10.2), 80);
        EXPECT_EQ(preflight.recheck(each.current, each.access, each.now), each.expected);
        EXPECT_EQ(preflight.inProgress(), each.expected == waiting);
    }
}

TEST(HandoffScope, PromisesZoomControlExactlyWhenItIsGranted)
{
    for (const bool keepOpen : {false, true}) {
        for (const bool accessibility : {false, true}) {
            for (const std::optional<bool> ticked : {std::optional<bool>(), {false}, {true}}) {
                const HandoffScope scope({.client = "Codex",
                                          .keepOpen = keepOpen,
                                          .accessibility = accessibility,
                                          .requestControl = ticked});
                // An explicit tick beats the accessibility state, which decides only while the
                // tick is unset; without keepOpen neither counts.
                EXPECT_EQ(scope.zoomControl, keepOpen && (ticked == true || (!ticked && accessibility)));
                EXPECT_EQ(scope.receiver.contains("only my AI"), scope.zoomControl);
                EXPECT_EQ(scope.text.contains("stays manual"), !scope.zoomControl);
            }
        }
    }
}

TEST(HandoverAttention, TheBadgeStandsWhileAnyRequestOrUpdateDoes)
{
    QWidget button;
    HandoverAttention first;
    auto second = std::make_unique<HandoverAttention>();
    first.show(&button, "a");
    first.show(&button, "a");
    EXPECT_EQ(button.children().size(), 1);

    second->show(&button, "b");
    // An empty text withdraws the first request; the second still holds the badge.
    first.show(&button, "");
    EXPECT_TRUE(HandoverAttention::badgeShown());
    HandoverAttention::setUpdateAvailable(true);
    // Destroying an owner ends its request, so from here the update alone holds the badge.
    second.reset();
    EXPECT_TRUE(HandoverAttention::badgeShown());
    HandoverAttention::setUpdateAvailable(false);
    EXPECT_FALSE(HandoverAttention::badgeShown());
    EXPECT_TRUE(button.children().isEmpty());
    // Works on a copy of the state: "a" is still remembered after it was cleared, so it does not
    // begin again.
    EXPECT_FALSE(HandoverAttention::State(first.state()).begin("a"));
}

} // namespace
} // namespace sollerin
