/*
 * Checks the tickets that tie a commit to an earlier review, in the binding that starts devices
 * and in the one that presses Zoom's microphone button. The tests play the room and the microphone
 * and pass in the time, so expiry needs no waiting. A refusal is told by its error text, and
 * presses are counted to show that a refused or repeated request did not press again.
 */
#include "Sollerin/control/DeviceStartBinding.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "tests/control/Peers.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

const QString ticket = "0a1b2c3d-0000-4000-8000-00000000000f";
const Json plainReview = {{"ok", true}, {"ticket", ticket}, {"ready", true}};
const Json offer = merged(plainReview, {{"handoffClient", "codex"},
                                        {"route", "compatibility"},
                                        {"duplex", true},
                                        {"solo", true},
                                        {"mic", true},
                                        {"speaker", true}});
const Json managedOffer = merged(offer, {{"keepOpen", true}});

struct DeviceTickets {
    Reply review(const QString& action, const Json& answer, const DeviceStartPeer& peer = codexPeer, double now = 0)
    {
        return binding.dispatch(action, Json::object(), peer, now, [&](auto, auto) { return answer; });
    }

    // Whether the commit got through to the room, which refuses it in turn.
    bool commits(const QString& action, double now = 1, const DeviceStartPeer& peer = codexPeer,
                 const QString& quoted = ticket)
    {
        // The tests read this busy as proof that the binding accepted the ticket and passed the
        // commit on.
        const auto room = [](auto, auto) { return refuse(Refusal::busy); };
        return errorOf(binding.dispatch(action, {{"ticket", quoted}}, peer, now, room)) == "busy";
    }

    DeviceStartBinding binding;
};

TEST(DeviceStartBinding, ACommitNeedsWhatItsReviewOffered)
{
    // Each row gives a review, the room's answer and the commits it opens up. The last four open
    // none: a room that is not ready, a ticket in capitals, a handoff client other than the peer's
    // own, and a number where a boolean belongs.
    const std::tuple<QString, Json, QStringList> cases[] = {
        {"devices_review", plainReview, {"devices_commit"}},
        {"devices_review", offer, {"devices_commit", "devices_commit_handoff"}},
        {"devices_review", managedOffer, {"devices_commit", "devices_commit_handoff", "devices_commit_managed"}},
        {"listening_review", offer, {"listening_commit"}},
        {"listening_review", managedOffer, {"listening_commit", "listening_commit_managed"}},
        {"listening_review", plainReview, {}},
        {"devices_review", merged(plainReview, {{"ready", false}}), {}},
        {"devices_review", merged(plainReview, {{"ticket", ticket.toUpper()}}), {}},
        {"devices_review", merged(offer, {{"handoffClient", "claude"}}), {}},
        {"devices_review", merged(offer, {{"solo", 1}}), {}},
    };
    for (const auto& [review, answer, allowed] : cases) {
        for (const auto& commit : DeviceStartBinding::actions.filter("commit")) {
            // A fresh binding for each commit, since a ticket is spent by its first use.
            DeviceTickets tickets;
            tickets.review(review, answer);
            EXPECT_EQ(tickets.commits(commit), allowed.contains(commit)) << commit.toStdString() << " after " << answer;
        }
    }
}

TEST(DeviceStartBinding, ATicketServesOnePeerOnceForNinetySeconds)
{
    DeviceTickets tickets;
    tickets.review("devices_review", plainReview);
    // Neither another peer nor a wrong ticket uses up the ticket, which still works at 89.9
    // seconds and then not again.
    EXPECT_EQ(errorOf(tickets.review("devices_review", plainReview, otherCodexPeer)), "denied");
    EXPECT_FALSE(tickets.commits("devices_commit", 1, otherCodexPeer));
    EXPECT_FALSE(tickets.commits("devices_commit", 1, codexPeer, "wrong"));
    EXPECT_TRUE(tickets.commits("devices_commit", 89.9));
    EXPECT_FALSE(tickets.commits("devices_commit"));

    tickets.review("devices_review", plainReview);
    // The same review at 60 seconds does not renew the ticket: its ninety seconds still run from
    // 0, so a commit at 90 is too late.
    tickets.review("devices_review", plainReview, codexPeer, 60);
    EXPECT_FALSE(tickets.commits("devices_commit", 90));

    tickets.review("devices_review", plainReview);
    // The same ticket with a changed offer is denied, and the ticket from the first review is lost
    // with it.
    EXPECT_EQ(errorOf(tickets.review("devices_review", offer)), "denied");
    EXPECT_FALSE(tickets.commits("devices_commit"));
}

// Plays the microphone and the clock for the Zoom binding. The flags decide whether a press takes
// effect, whether a handoff is granted and whether an observation hangs.
class ZoomSelfMicTest : public testing::Test {
protected:
    using Reading = ZoomSelfMicBinding::Reading;

    Reply ask(const QString& verb, const Json& params = Json::object(), const DeviceStartPeer& peer = codexPeer)
    {
        const ZoomSelfMicBinding::Context context{
            .peer = peer,
            .selected = "codex",
            .current = [] { return true; },
            .withinRequest = [] { return true; },
            .observe = [this](auto, auto done) { hangs ? void(held = done) : done(reading(false)); },
            .apply =
                [this](bool target, auto, auto, auto done) {
                    // The press counts even when it fails to change the state, and the reading
                    // then reports the old state.
                    ++presses;
                    muted = pressWorks ? target : muted;
                    done(reading(true));
                },
            .managed = [this](bool) { return granted; },
        };
        // Cleared first, so a request that has not finished answers null and not the previous
        // reply.
        latest = nullptr;
        binding.dispatch("zoom_self_mic_" + verb, params, context, [this](const Reply& reply) { latest = reply; });
        return latest;
    }

    Reading reading(bool pressed) const { return {muted ? "muted" : "unmuted", "ready", pressed}; }
    Json reviewMute() { return {{"ticket", ask("review", mute)["ticket"]}}; }

    const Json mute = {{"muted", true}};
    double now = 0;
    bool muted = false;
    bool pressWorks = true;
    bool granted = false;
    bool hangs = false;
    int presses = 0;
    Reply latest;
    ZoomSelfMicBinding::Completion held;
    ZoomSelfMicBinding binding{[this] { return now; }};
};

TEST_F(ZoomSelfMicTest, PressesOnceForOneFreshTicket)
{
    EXPECT_FALSE(hasKey(ask("review", {{"muted", false}}), "ticket"));
    EXPECT_EQ(errorOf(ask("review", {{"muted", 1}})), "invalid");
    EXPECT_EQ(errorOf(ask("status", {}, delegatedPeer)), "denied");

    const Json expired = reviewMute();
    now = 29;
    // Asking again at 29 seconds gives the same ticket without renewing it, so it is stale at 30.
    EXPECT_EQ(reviewMute(), expired);
    EXPECT_EQ(errorOf(ask("review", mute, otherCodexPeer)), "busy");
    EXPECT_EQ(errorOf(ask("commit", expired, otherCodexPeer)), "stale");
    now = 30;
    EXPECT_EQ(errorOf(ask("commit", expired)), "stale");

    const Json fresh = reviewMute();
    EXPECT_EQ(ask("commit", fresh), succeed({{"state", "muted"}, {"reason", "ready"}, {"pressed", true}}));
    EXPECT_EQ(errorOf(ask("commit", fresh)), "stale");
    EXPECT_TRUE(muted);
    EXPECT_EQ(presses, 1);
}

TEST_F(ZoomSelfMicTest, AnUnconfirmedPressOwesAReadBack)
{
    pressWorks = false;
    // With the grant given, the denied handoff below must be due to the unconfirmed press.
    granted = true;
    EXPECT_EQ(ask("commit", reviewMute()), succeed({{"state", "unknown"}, {"reason", "uncertain"}, {"pressed", true}}));
    EXPECT_EQ(errorOf(ask("review", mute)), "stale");
    EXPECT_EQ(errorOf(ask("handoff", mute)), "denied");
    EXPECT_EQ(presses, 1);

    ask("status");
    EXPECT_TRUE(hasKey(ask("review", mute), "ticket"));
}

TEST_F(ZoomSelfMicTest, AHandoffNeedsTheGrantAndOneOperationRunsAtATime)
{
    EXPECT_EQ(errorOf(ask("handoff", mute)), "denied");
    granted = true;
    EXPECT_EQ(boolAt(ask("handoff", mute), "pressed"), true);
    // Already muted, so the second handoff answers without a press.
    EXPECT_EQ(boolAt(ask("handoff", mute), "pressed"), false);

    hangs = true;
    ask("handoff", {{"muted", false}});
    EXPECT_EQ(errorOf(ask("status")), "busy");
    // The grant is withdrawn while the observation hangs, so the operation must end stale; the one
    // press counted is from the first handoff.
    granted = false;
    held(reading(false));
    EXPECT_EQ(errorOf(latest), "stale");
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace sollerin
