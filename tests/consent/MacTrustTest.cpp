/*
 * Tests the lasting trust given to a client, which rests on two records: a digest in the
 * preferences and an item in the keyring. Both must exist and belong together before the client is
 * allowed. The fixture lets a chosen number of writes succeed, which cuts grants and withdrawals
 * short at successive steps. After such a failure the trust must read as pending withdrawal, never
 * as granted.
 */
#include "Sollerin/consent/MacTrust.h"

#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

// The real preferences over a keyring in memory, where writes can be made to fail.
class MacTrustTest : public testing::Test {
protected:
    // Stores made here share the fixture's items and write budget, so a second trust object sees
    // what the first one wrote.
    MacTrust::Store store()
    {
        auto store = MacTrust::Store::system({"TEAM012345"}, MacTrust::Store::Purpose::localControl);
        using Done = std::expected<void, KeyringError>;
        // The real save is copied into the lambda before the lambda replaces it, otherwise it
        // would call itself.
        store.save = [this, save = store.save](const QString& client, const auto& bytes) {
            return works() && save(client, bytes);
        };
        // Reads cost nothing from the budget, so a test can inspect the state after writes have
        // run out.
        store.vault.read = [this](const KeyringItem& item) -> std::expected<QByteArray, KeyringError> {
            if (!items.contains(item.account))
                return std::unexpected(KeyringError::notFound);
            return items[item.account];
        };
        store.vault.add = [this](const KeyringItem& item, const QByteArray& bytes) -> Done {
            if (!works())
                return std::unexpected(KeyringError::locked);
            if (items.contains(item.account))
                return std::unexpected(KeyringError::duplicate);
            items[item.account] = bytes;
            return {};
        };
        store.vault.erase = [this](const KeyringItem& item) -> Done {
            // The budget is charged before the account is compared, so a stuck item uses up a
            // write as well.
            if (!works() || item.account == stuck)
                return std::unexpected(KeyringError::locked);
            items.erase(item.account);
            return {};
        };
        return store;
    }

    // With 3 left, three writes succeed and all later ones fail, until a test sets the number
    // again.
    bool works() { return writesLeft-- > 0; }

    // The preferences are real and would outlive the test, so writing is made possible again and
    // everything is withdrawn.
    void TearDown() override
    {
        writesLeft = 1000;
        stuck.clear();
        EXPECT_TRUE(trust.withdrawAll());
    }

    std::map<QString, QByteArray> items;
    int writesLeft = 1000;
    QString stuck;
    // Declared after the items, the budget and the stuck name, because its store reaches them
    // through this fixture.
    MacTrust trust{store()};
};

TEST_F(MacTrustTest, TrustsAClientOnlyWhileBothRecordsAgree)
{
    EXPECT_EQ(trust.status("codex"), "off");
    EXPECT_FALSE(trust.remember("Codex"));
    EXPECT_EQ(trust.lastStatus(), "invalid");

    ASSERT_TRUE(trust.remember("codex"));
    const QByteArray first = items["codex"];
    ASSERT_TRUE(trust.remember("codex"));
    EXPECT_NE(items["codex"], first) << "a new grant draws a new item";
    // A new object with no memory of the grant reaches the same answer from the two records alone.
    EXPECT_TRUE(MacTrust(store()).allowed("codex"));
    EXPECT_EQ(trust.status("claude"), "off");

    // Both records are copied to another client, where they still agree with each other, yet they
    // are bound to the first name and do not count. Losing the keyring item alone is likewise
    // reported as unavailable, not as off.
    items["claude"] = items["codex"];
    store().save("claude", *store().load("codex"));
    EXPECT_EQ(trust.status("claude"), "unavailable");
    items.erase("codex");
    EXPECT_EQ(trust.status("codex"), "unavailable");
}

TEST_F(MacTrustTest, AGrantThatIsCutShortLeavesNoDigest)
{
    // Even three writes do not complete a grant. With none at all not even the marker could be
    // saved, which is why an absent record is allowed here.
    for (int writes = 0; writes < 4; ++writes) {
        writesLeft = writes;
        EXPECT_FALSE(trust.remember("codex"));
        EXPECT_EQ(trust.status("codex"), "withdrawal_pending");
        EXPECT_THAT(*store().load("codex"), testing::AnyOf(std::nullopt, MacTrust::withdrawing));
        // Called by hand to undo the failed round, since the framework calls it only once after
        // the test.
        TearDown();
    }
}

TEST_F(MacTrustTest, AWithdrawalThatFailsStaysPendingAndSparesNobody)
{
    ASSERT_TRUE(trust.remember("codex") && trust.remember("claude"));
    stuck = "codex";
    // The stuck item makes the whole call fail, but the other client is withdrawn all the same,
    // and the marker keeps the unfinished one from counting.
    EXPECT_FALSE(trust.withdrawAll());
    EXPECT_TRUE(trust.pendingWithdrawal());
    EXPECT_EQ(*store().load("codex"), MacTrust::withdrawing);
    EXPECT_EQ(trust.status("claude"), "off");

    stuck.clear();
    EXPECT_TRUE(trust.withdraw("codex"));
    EXPECT_FALSE(trust.pendingWithdrawal());
}

TEST_F(MacTrustTest, AnUnsealedOrForeignBuildGetsNoKeyring)
{
    // The team is passed on only when the app identifier matches; the right team under another
    // identifier is not enough.
    EXPECT_EQ(MacTrust::Backend::identify(CodeIdentity{"app", "TEAM012345"}, "app").team, "TEAM012345");
    EXPECT_EQ(MacTrust::Backend::identify(CodeIdentity{"other", "TEAM012345"}, "app").team, std::nullopt);

    auto unsealed = store();
    unsealed.backend = MacTrust::Backend::identify(std::nullopt, "app");
    EXPECT_FALSE(MacTrust(unsealed).remember("codex"));
    EXPECT_TRUE(items.empty());
}

} // namespace
} // namespace sollerin
