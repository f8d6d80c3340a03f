/*
 * Checks how paid voice time is reserved, settled and refused, from the ledger up to the requests
 * of an assistant. A session first reserves its longest possible length, and settling replaces
 * that with the confirmed usage. Where the usage or the stored ledger is in doubt, the time stays
 * counted and new reservations are refused until the user allows access again. The Access tests
 * send JSON requests through LiveAccess, which works on the same store as the fixture's own
 * allowance. The LiveBudget tests cover session lengths, prices and labels.
 */
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/realtime_audio/LiveBudget.h"
#include "platform/core/Defaults.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "tests/realtime_audio/MemoryStore.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

class Allowance : public testing::Test {
protected:
    // 1,000 cents at $0.05 a minute are 200 minutes, so each test starts with 12,000 seconds. The
    // last argument lets the client set its own lower limit.
    Allowance() { EXPECT_TRUE(allowance.enable("codex", 1000, true)); }

    auto reserve(int seconds) { return allowance.reserve("codex", seconds, 0.05); }
    // Reserves and settles the same length, which leaves exactly that many seconds used.
    void spend(int seconds) { ASSERT_TRUE(allowance.settle(reserve(seconds).value(), seconds)); }
    LiveAllowance::Status status() { return allowance.status("codex"); }

    MemoryStore store;
    LiveAllowance allowance = store.allowance();
};

TEST_F(Allowance, CountsTheWholeReservationUntilUsageIsConfirmed)
{
    spend(7000);
    // After 7,000 seconds 5,000 are left, so 5,001 is too much. 59 is below the shortest
    // reservation of 60, the rate of 0.06 does not match, and claude was never enabled.
    EXPECT_FALSE(reserve(5001));
    EXPECT_FALSE(reserve(59));
    EXPECT_FALSE(allowance.reserve("codex", 600, 0.06));
    EXPECT_FALSE(allowance.reserve("claude", 600, 0.05));

    const auto session = reserve(5000).value();
    EXPECT_EQ(status().remainingSeconds, 0);
    EXPECT_TRUE(allowance.isCurrent(session));
    // The grant cannot be changed while a session is still open.
    EXPECT_FALSE(allowance.enable("codex", 2000, false));
    // 4,940.2 seconds are rounded up to 4,941, so 12,000 - 7,000 - 4,941 leaves 59. That is less
    // than the shortest reservation and therefore counts as exhausted. A second settlement is
    // refused and changes nothing.
    EXPECT_TRUE(allowance.settle(session, 4940.2));
    EXPECT_FALSE(allowance.settle(session, 0));
    EXPECT_EQ(status().remainingSeconds, 59);
    EXPECT_EQ(status().reason, "exhausted");
}

TEST_F(Allowance, ImplausibleUsageBlocksUntilTheUserAllowsAgainAndStaysCounted)
{
    std::int64_t used = 0;
    // Unknown usage, more than the 600 reserved, a negative number and a NaN are the doubtful
    // cases. Each one keeps its full 600 seconds on the ledger, so used grows to 2,400 by the last
    // round.
    for (const auto seconds : {std::optional<double>(), {600.5}, {-1.0}, {NAN}}) {
        EXPECT_FALSE(allowance.settle(reserve(600).value(), seconds));
        EXPECT_EQ(status().reason, "uncertain");
        EXPECT_FALSE(reserve(60));
        // Only a withdrawal followed by a new grant lifts the block, and it does not wipe the time
        // already used.
        ASSERT_TRUE(allowance.revoke("codex") && allowance.enable("codex", 1000, false));
        EXPECT_EQ(status().usedSeconds, used += 600);
    }
}

TEST_F(Allowance, TheClientMovesItsLimitOnlyBelowTheUsersCeiling)
{
    // Zero would mean no limit, 1,100 lies above the user's ceiling of 1,000, 150 is not a whole
    // dollar and -100 is negative.
    for (const int cents : {0, 1100, 150, -100})
        EXPECT_FALSE(allowance.configure("codex", cents)) << cents;
    EXPECT_TRUE(allowance.configure("codex", 500));
    // 500 cents at 5 cents a minute are 100 minutes, or 6,000 seconds.
    EXPECT_EQ(status().limitSeconds, 6000);
    ASSERT_TRUE(allowance.enable("codex", 1000, false));
    // The same amount is refused now, because the grant was renewed without the right to
    // configure.
    EXPECT_FALSE(allowance.configure("codex", 500));
    ASSERT_TRUE(allowance.enable("codex", 0, true));
    EXPECT_TRUE(status().unlimited);
}

TEST_F(Allowance, ASessionCountsTowardItsOwnMonthAndAClockSetBackGivesNothing)
{
    const auto session = reserve(600).value();
    store.today = {2026, 4, 1};
    // While the March session is open, its month stays the current one. Settling charges the 100
    // seconds to March, so April starts at zero.
    EXPECT_EQ(status().period, "2026-03");
    ASSERT_TRUE(allowance.settle(session, 100));
    EXPECT_EQ(status().usedSeconds, 0);
    // Records usage in April, which is what makes the later return to March visible as a clock set
    // back.
    spend(60);

    store.today = {2026, 3, 31};
    EXPECT_EQ(status().reason, "clock");
    EXPECT_FALSE(reserve(60));
    // Withdrawal still works with a wrong clock, but a new grant does not, or March would offer
    // fresh time.
    EXPECT_TRUE(allowance.revoke("codex"));
    EXPECT_FALSE(allowance.enable("codex", 1000, true));
}

TEST_F(Allowance, AReplayedOrMissingLedgerRefusesAndReturnsNoTime)
{
    // Two genuine older states are kept for replay: one from March, and one from April with only
    // 60 of the later 1,200 seconds.
    const QByteArray lastMonth = store.items["codex"];
    store.today = {2026, 4, 1};
    spend(60);
    const QByteArray earlier = store.items["codex"];
    spend(1140);

    for (const auto& item : {std::optional(earlier), {lastMonth}, {}}) {
        // Puts back an old item or erases it, while the store's separate check entry is left
        // alone. Both branches are cast to void because the conditional operator needs matching
        // types.
        item ? void(store.items["codex"] = *item) : void(store.items.erase("codex"));
        EXPECT_EQ(status().reason, "unavailable");
        EXPECT_FALSE(reserve(60));
        ASSERT_TRUE(allowance.revoke("codex") && allowance.enable("codex", 1000, true));
        // The replaced item does not hold 1,200 seconds, so the figure has to survive outside it.
        EXPECT_EQ(status().usedSeconds, 1200);
    }
    // Changes the amount without changing the item's length, and the edited ledger must be refused
    // as well.
    store.items["codex"].replace("\"cents\":1000", "\"cents\":0900");
    EXPECT_FALSE(reserve(60));
}

TEST_F(Allowance, AWriteCutShortAnywhereRefusesAndReturnsNoTime)
{
    // Lets 0, 1, 2 and then 3 writes succeed before the store fails, which cuts the reservation
    // short at a different step each time.
    for (int writes = 0; writes < 4; ++writes) {
        spend(100);
        const auto used = status().usedSeconds;
        store.writesLeft = writes;
        EXPECT_FALSE(reserve(600)) << writes;
        store.writesLeft = 1000;
        // Writing works again here, yet the half-finished change keeps the allowance closed until
        // it is withdrawn and granted anew.
        EXPECT_FALSE(reserve(60));
        ASSERT_TRUE(allowance.revoke("codex") && allowance.enable("codex", 1000, true));
        // The interrupted 600 seconds may or may not be counted, depending on how far the writes
        // came, but the total must not fall.
        EXPECT_GE(status().usedSeconds, used);
    }
}

TEST_F(Allowance, ALockedKeyringOrAnotherProcessRefuses)
{
    spend(100);
    {
        // Holds the lock of the allowance's folder until the end of the block, as a second process
        // would.
        const auto other = lockPrivateFolder(folders::applicationSupport() + "/Sollerin Live Allowance");
        EXPECT_FALSE(reserve(60));
    }
    store.keyringLocked = true;
    EXPECT_FALSE(reserve(60));
    // Reports failure because the keyring item stays. The locked keyring does not stop the store's
    // check entry from being written.
    EXPECT_FALSE(allowance.revoke("codex"));
    store.keyringLocked = false;
    EXPECT_FALSE(reserve(60)) << "the withdrawal holds although the item could not be erased";
    ASSERT_TRUE(allowance.enable("codex", 1000, true));
    EXPECT_EQ(status().usedSeconds, 100);
}

class Access : public Allowance {
protected:
    Reply ask(Json request)
    {
        // Adds the current revision to the request, so that a refusal is not merely due to an
        // outdated one.
        request["revision"] = receipt()["revision"];
        return access.dispatch(request, context);
    }
    Reply receipt() { return access.dispatch({{"action", "status"}}, context); }

    LiveAccess access{store.allowance()};
    LiveAccess::Current current;
    LiveAccess::Settle settle;
    bool launches = true;
    LiveAccess::Context context{.client = "codex",
                                .idle = true,
                                .eligible = true,
                                .key = true,
                                .mic = true,
                                .valid = [] { return true; },
                                .stop = [this] { settle(30); },
                                .launch =
                                    [this](int, int, auto isCurrent, auto onEnd) {
                                        // Keeps the session's two callbacks in the fixture, so
                                        // that a test can ask whether the session is current and
                                        // end it when it likes.
                                        current = isCurrent;
                                        settle = onEnd;
                                        return launches;
                                    }};
};

TEST_F(Access, ReservesTheCeilingAndSettlesOnce)
{
    const Reply started = ask({{"action", "start"}, {"seconds", 60.0}, {"extensionLimitSeconds", 900}});
    EXPECT_EQ(started.size(), 16U);
    EXPECT_EQ(started["reason"], "active");
    // The reservation covers the extension limit of 900 seconds, not just the 60 asked for.
    EXPECT_EQ(started["usedSeconds"], 900);
    EXPECT_TRUE(current());

    const auto first = settle;
    first(70);
    EXPECT_FALSE(current());
    ASSERT_TRUE(succeeded(ask({{"action", "start"}, {"seconds", 60}})));
    // The first session's callback is called again after a second one has started, and it must not
    // end or settle that one.
    first(0);
    EXPECT_TRUE(current());

    EXPECT_EQ(ask({{"action", "withdraw"}})["reason"], "off");
    // 70 seconds from the first session and 30 from the stop on withdrawal make 100.
    EXPECT_EQ(status().usedSeconds, 100);
}

TEST_F(Access, RefusalsReserveNothing)
{
    const QString proof(64, 'a');
    const std::vector<std::pair<Json, const char*>> cases = {
        {{{"action", "status"}}, "invalid"},
        {{{"action", "spend"}}, "invalid"},
        {{{"action", "request"}, {"extra", 1}}, "busy"},
        {{{"action", "configure"}, {"monthlyCents", 5000}}, "denied"},
        {{{"action", "start"}, {"seconds", 59}}, "invalid"},
        {{{"action", "start"}, {"seconds", true}}, "invalid"},
        {{{"action", "start"}, {"seconds", 120}, {"extensionLimitSeconds", 119}}, "invalid"},
        {{{"action", "start"}, {"seconds", 60}, {"pairingProof", proof}}, "invalid"},
        {{{"action", "switch"}, {"seconds", 60}, {"pairingProof", proof.toUpper()}}, "invalid"},
        {{{"action", "switch"}, {"seconds", 60}, {"pairingProof", proof}}, "denied"},
        {{{"action", "start"}, {"seconds", 60}}, "unavailable"},
    };
    // The last case is well formed and gets as far as the launch, which now fails. Its reservation
    // must be given back, or the used seconds below would not be 0.
    launches = false;
    for (const auto& [request, error] : cases)
        EXPECT_EQ(ask(request)["error"], error) << request;
    EXPECT_EQ(receipt()["usedSeconds"], 0);

    context.key = false;
    EXPECT_EQ(receipt()["reason"], "key_required");
    EXPECT_EQ(ask({{"action", "start"}, {"seconds", 60}})["error"], "denied");
}

TEST_F(Access, AChangeThatTheAssistantHasNotSeenMakesItsRequestStale)
{
    const Json revision = receipt()["revision"];
    // Spending through the fixture's own allowance changes the shared ledger, so the revision read
    // before it no longer fits.
    spend(60);
    EXPECT_EQ(access.dispatch({{"action", "start"}, {"seconds", 60}, {"revision", revision}}, context)["error"],
              "stale");

    store.keyringLocked = true;
    EXPECT_FALSE(access.revokeAll({}));
    EXPECT_EQ(receipt()["reason"], "withdrawal_pending");
}

TEST(LiveBudget, QuotesAndStoresOnlyWholeDurationsInRange)
{
    Defaults defaults;
    LiveBudget budget(defaults);
    // 14 and 7,201 lie just outside the range of 15 to 7,200 seconds. The others are a fraction, a
    // boolean and a string.
    for (const Json& seconds : {Json(14), Json(7201), Json(60.5), Json(true), Json("60")}) {
        EXPECT_FALSE(succeeded(budget.quote({{"seconds", seconds}}))) << seconds;
        EXPECT_FALSE(succeeded(budget.configure({{"seconds", seconds}}))) << seconds;
    }
    // A whole number written as 15.0 is accepted, and 15 / 60 × $0.05 gives $0.0125.
    EXPECT_EQ(budget.configure({{"seconds", 15.0}})["estimatedUSD"], 0.0125);
    // Reset must be the boolean true. A 1 is refused and leaves the stored 15 seconds alone.
    EXPECT_FALSE(succeeded(budget.configure({{"reset", 1}})));
    EXPECT_EQ(budget.defaultSeconds(), 15);
    EXPECT_EQ(budget.configure({{"reset", true}})["defaultSeconds"], 3600);
}

TEST(LiveBudget, WritesMoneyAndTime)
{
    // Small sums get more decimals, a sum below a millionth of a dollar gets a "less than" label,
    // and a time beyond 86,400 seconds gets a dash.
    const std::map<double, QString> estimates = {{3600, "$3.00"}, {15, "$0.0125"},        {1, "$0.000833"},
                                                 {0, "$0.00"},    {0.0001, "<$0.000001"}, {86'400.5, "—"}};
    for (const auto& [seconds, label] : estimates)
        EXPECT_EQ(LiveBudget::estimateLabel(seconds), label);
    for (const auto& [seconds, label] : std::map<int, QString>{{0, "0 s"}, {61, "1 min 1 s"}, {7200, "120 min"}})
        EXPECT_EQ(LiveBudget::durationLabel(seconds), label);

    EXPECT_EQ(LiveAllowancePanel::money(11), "<$0.01");
    EXPECT_EQ(LiveAllowancePanel::cents("1000"), 100'000);
    // Only whole dollars from 1 to 1,000 in plain ASCII digits are accepted: no leading zero, sign
    // or fraction, and no digits of other scripts.
    for (const char* text : {"07", "1001", "0", "12.5", "+5", "", "٥"})
        EXPECT_FALSE(LiveAllowancePanel::cents(text)) << text;
}

} // namespace
} // namespace sollerin
