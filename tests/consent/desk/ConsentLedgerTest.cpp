/*
 * Tests the bookkeeping behind a consent check, with times passed in as plain seconds. People are
 * asked in order, each change raises a revision, and a caller with an old revision or a foreign
 * ticket is refused. Once all receipts are there the ledger is ready for a limited time and can be
 * consumed once, for its scope only. Endings discard the receipts and cannot be undone.
 */
#include "Sollerin/consent/desk/ConsentLedger.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Phase = ConsentLedger::Phase;
using Answer = ConsentLedger::Answer;

const ConsentLedger::Scope scope{2, 600, true};

ConsentLedger fresh()
{
    return ConsentLedger::create(scope, 1000).value();
}

TEST(ConsentLedger, NeedsAPlausibleScopeAndClock)
{
    // Groups of 0 and 17 and durations of 14 and 7201 seconds lie just outside the limits; 16
    // people for 7200 seconds are still accepted.
    for (const auto& [people, seconds] : {std::pair{0, 60}, {17, 60}, {1, 14}, {1, 7201}})
        EXPECT_FALSE(ConsentLedger::create({people, seconds}, 0));
    // From 2 to the power of 53 a double no longer tells neighbouring whole numbers apart, so such
    // a clock is refused along with negative times and NaN.
    for (const double now : {-1.0, double(NAN), 0x1p53})
        EXPECT_FALSE(ConsentLedger::create(scope, now));
    EXPECT_TRUE(ConsentLedger::create({16, 7200}, 0));
}

TEST(ConsentLedger, CollectsEachPersonInTurnAndIsConsumedOnce)
{
    auto ledger = fresh();
    EXPECT_FALSE(ledger.begin(2, 1000));
    const QUuid ticket = ledger.begin(1, 1000).value();
    // Listening lasts 30 seconds, to 1030. The 29.5 that remain are rounded up.
    EXPECT_EQ(ledger.status(1000.5)["expiresIn"], 30);
    // Hearing an answer raises the revision, so a confirmation based on this older number must
    // fail.
    const int beforeTheAnswer = ledger.revision();
    EXPECT_FALSE(ledger.heard(Answer::affirmative, QUuid::createUuid(), 1001));
    ASSERT_TRUE(ledger.heard(Answer::affirmative, ticket, 1001));
    EXPECT_TRUE(ledger.receipts().empty()) << "what was heard counts only once the user has attributed it";
    EXPECT_FALSE(ledger.confirm(1, beforeTheAnswer, 1002));
    ASSERT_TRUE(ledger.confirm(1, ledger.revision(), 1002));

    // Asking too early is refused without closing the ledger, and the group cannot be confirmed at
    // once after one person has answered singly.
    EXPECT_FALSE(ledger.consume(scope, 1003));
    EXPECT_FALSE(ledger.confirmAll(1003));
    EXPECT_EQ(ledger.status(1003)["missing"], Json::array({2}));
    ASSERT_TRUE(ledger.privateConfirmation(2, ledger.revision(), 1004));
    // The 90 seconds count from the last confirmation, so the ledger may be used until 1094.
    // Consumed at 1090 for 600 seconds, it is active at 1689 and expired at 1690.
    EXPECT_EQ(ledger.status(1004)["expiresIn"], 90);

    EXPECT_TRUE(ledger.consume(scope, 1090));
    EXPECT_FALSE(ledger.consume(scope, 1090));
    EXPECT_EQ(ledger.status(1689)["phase"], "active");
    EXPECT_EQ(ledger.status(1690)["phase"], "expired");
}

TEST(ConsentLedger, ALateAnswerIsUncertainAndARefusalVoidsEveryReceipt)
{
    auto ledger = fresh();
    ASSERT_TRUE(ledger.privateConfirmation(1, 1, 1000));
    // An answer at exactly 30 seconds is already too late. It leaves the ledger uncertain, and a
    // retry keeps the receipt of the first person.
    EXPECT_FALSE(ledger.heard(Answer::affirmative, ledger.begin(2, 1000).value(), 1030));
    EXPECT_EQ(ledger.phase(), Phase::uncertain);
    ASSERT_TRUE(ledger.retry(1031));
    EXPECT_EQ(ledger.receipts().size(), 1U);

    ASSERT_TRUE(ledger.heard(Answer::refused, ledger.begin(2, 1032).value(), 1033));
    // The refusal of the second person also takes back the first one's agreement, and no retry is
    // possible.
    EXPECT_EQ(ledger.status(1033)["missing"], Json::array({1, 2}));
    EXPECT_FALSE(ledger.retry(1034));
}

TEST(ConsentLedger, AReadyLedgerClosesForGood)
{
    // Ready at 1000, the ledger expires at exactly 1090. A clock that runs backwards or is not a
    // number ends it as well, and so does a request for 3 people instead of 2.
    const std::vector<std::pair<std::function<void(ConsentLedger&)>, Phase>> endings = {
        {[](auto& ledger) { ledger.expire(1090); }, Phase::expired},
        {[](auto& ledger) { ledger.expire(999); }, Phase::expired},
        {[](auto& ledger) { ledger.expire(NAN); }, Phase::expired},
        {[](auto& ledger) {
             ledger.consume({3, 600, true}, 1000);
         },
         Phase::changed},
        {[](auto& ledger) { ledger.withdraw(1000); }, Phase::withdrawn},
        {[](auto& ledger) { ledger.clear(); }, Phase::cleared},
    };
    for (const auto& [end, phase] : endings) {
        auto ledger = fresh();
        ASSERT_TRUE(ledger.confirmAll(1000));
        end(ledger);
        // The scope and time would fit, so only the ending can be the cause. The failed attempt
        // must not change the recorded phase either.
        EXPECT_FALSE(ledger.consume(scope, 1001));
        EXPECT_EQ(ledger.phase(), phase);
        EXPECT_TRUE(ledger.receipts().empty());
    }
}

} // namespace
} // namespace sollerin
