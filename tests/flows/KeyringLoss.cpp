/*
 * Checks that a remembered consent which can no longer be deleted is reported, both at once and
 * after a restart. The first application gains the consent, loses the keyring and must quit in
 * order before the second one starts.
 */
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"

#include <csignal>

namespace sollerin {
namespace {

constexpr auto pendingRemoval = "Access stopped. The saved choice could not be removed from Keychain.";

// The keyring dies while the assistant holds a remembered handover. Nothing can follow this on the same desktop.
TEST(KeyringLoss, AChoiceThatCannotBeForgottenIsReportedAlsoAtTheNextLaunch)
{
    {
        InstalledApp app;
        Assistant codex;
        codex.await("mac_handover", {{"action", "request"}}, {{"pending", true}});
        // Ticked before consenting, so that the consent covers the Mac, as the scope below
        // confirms.
        ASSERT_TRUE(app.press("Don’t ask again on this Mac"));
        ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
        codex.await("mac_handover", {{"action", "status"}}, {{"scope", "mac"}});

        const auto keyring = processesWith("gnome-keyring-daemon");
        // Without a daemon to kill, the loop would do nothing and the checks below would fail for
        // the wrong reason.
        ASSERT_FALSE(keyring.empty());
        for (const pid_t pid : keyring)
            kill(pid, SIGKILL);
        EXPECT_EQ(codex.call("mac_handover", {{"action", "status"}})["scope"], "none")
            << "a choice that cannot be read is not trusted";
        EXPECT_EQ(codex.call("mac_handover", {{"action", "withdraw"}})["error"], "unavailable");
        EXPECT_TRUE(app.shows(pendingRemoval)) << app.shownText().toStdString();
        saveScreenshot("keyring-lost");

        app.process().terminate();
        EXPECT_EQ(app.process().wait(120s), 0);
    }
    InstalledApp app;
    EXPECT_TRUE(app.shows(pendingRemoval)) << app.shownText().toStdString();
}

} // namespace
} // namespace sollerin
