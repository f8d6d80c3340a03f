/*
 * Operates the paid voice panels on a real window by typing, pressing buttons and reading the
 * visible text. The allowance and session length open as sheets attached to that window, while the
 * review, running and failure cards of LiveFeedPanel appear in the window itself. The tests then
 * check what was stored or which commands were sent, so a change in the display alone is not
 * enough. Several stages are also saved as screenshots.
 */
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/realtime_audio/LiveBudget.h"
#include "Sollerin/realtime_audio/LiveFeedPanel.h"
#include "Sollerin/realtime_audio/LiveFeedTexts.h"
#include "platform/core/Defaults.h"
#include "tests/realtime_audio/MemoryStore.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/Widgets.h"

#include <QTest>

namespace sollerin {
namespace {

class Panels : public testing::Test {
protected:
    Panels() { window.present(); }

    QWidget* activeSheet()
    {
        // Waits until the sheet is active as well as attached, because it has to be ready for
        // keyboard input.
        EXPECT_TRUE(
            waitUntil([&] { return ui::attachedSheet(&window) && ui::attachedSheet(&window)->isActiveWindow(); }));
        return ui::attachedSheet(&window);
    }

    static void type(QWidget* parent, const QString& fieldName, const QString& text)
    {
        auto* field = shownControl<QLineEdit>(parent, fieldName);
        ASSERT_TRUE(field);
        // Selects the old text first, so that the typing replaces it instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    ui::Window window{"Room", {1036, 728}};
};

TEST_F(Panels, TheAllowanceIsGrantedByItsButtonAndNeverByReturn)
{
    MemoryStore store;
    LiveAccess access(store.allowance());
    ASSERT_TRUE(access.review("claude", &window, [] { return true; }));
    QWidget* sheet = activeSheet();
    // A leading zero is refused, as in the allowance's own parsing of dollars.
    type(sheet, "Monthly limit in whole US dollars", "07");
    EXPECT_TRUE(showsText(sheet, "Enter a whole number from $1 to $1,000."));
    type(sheet, "Monthly limit in whole US dollars", "25");
    // $25 at $0.05 a minute gives 500 minutes.
    EXPECT_TRUE(showsText(sheet, "About 500 voice minutes left"));
    QTest::keyClick(sheet, Qt::Key_Return);
    // The review is still pending after Return, so a stray key press cannot grant paid access.
    EXPECT_TRUE(access.panel().pending());
    saveScreenshot("paid-voice-access");

    ASSERT_TRUE(pressButton(sheet, "Allow paid voice"));
    EXPECT_FALSE(access.panel().pending());
    // Reads the ceiling through a new allowance on the same store, which shows that the grant was
    // saved and not just held by the panel.
    EXPECT_EQ(store.allowance().status("claude").ceilingCents, 2500);
}

TEST_F(Panels, AGrantOnFiguresThatHaveChangedIsRefusedButWithdrawalStaysPossible)
{
    MemoryStore store;
    LiveAllowance allowance = store.allowance();
    LiveAccess access(allowance);
    ASSERT_TRUE(allowance.enable("codex", 0, true) && access.review("codex", &window, [] { return true; }));
    QWidget* sheet = activeSheet();
    // Changes the ledger behind the open sheet, so the figures that the user sees are no longer
    // the current ones.
    ASSERT_TRUE(allowance.reserve("codex", 600, 0.05));

    ASSERT_TRUE(pressButton(sheet, "Allow without a limit"));
    EXPECT_TRUE(showsText(sheet, "Could not verify the saved choice."));
    // After the refusal the grant button can no longer be pressed, while the withdrawal below
    // still works.
    EXPECT_FALSE(pressButton(sheet, "Allow without a limit"));
    saveScreenshot("paid-voice-access-refused");
    ASSERT_TRUE(pressButton(sheet, "Withdraw access"));
    EXPECT_EQ(allowance.status("codex").reason, "off");
}

TEST_F(Panels, TheLengthIsSavedByReturnAndDroppedForTheMonthlyReview)
{
    Defaults defaults;
    LiveBudget budget(defaults);
    bool monthlyOpened = false;
    // Notes whether the sheet was already gone when the callback ran, since the monthly review
    // needs the window free for a sheet of its own.
    budget.openAllowance = [&] { monthlyOpened = !ui::attachedSheet(&window); };
    budget.open(&window);
    QWidget* sheet = activeSheet();
    type(sheet, "Seconds", "60");
    // 60 seconds would be a full minute, so the field asks for a correction.
    EXPECT_TRUE(showsText(sheet, "Check duration"));
    type(sheet, "Seconds", "5");
    // The default of 60 minutes plus 5 seconds is 3,605 seconds, and 3,605 / 60 × $0.05 is about
    // $3.004167.
    EXPECT_TRUE(showsText(sheet, "$3.004167 USD"));
    saveScreenshot("session-length");
    QTest::keyClick(shownControl<QLineEdit>(sheet, "Seconds"), Qt::Key_Return);
    EXPECT_EQ(budget.defaultSeconds(), 3605);

    budget.open(&window);
    type(activeSheet(), "Minutes", "5");
    ASSERT_TRUE(pressButton(sheet, "Monthly access…"));
    EXPECT_TRUE(monthlyOpened);
    // The 5 minutes typed before changing to the monthly review are discarded, and the saved 3,605
    // seconds stay.
    EXPECT_EQ(budget.defaultSeconds(), 3605);
}

TEST_F(Panels, TheCardLeadsFromReviewToFailureAndGivesTheTitleBack)
{
    LiveFeedPanel panel(&window);
    QStringList heard;
    // Approvals and commands go into one list, so the check at the end covers their order and
    // number together.
    panel.approved = panel.command = [&](const QString& text) { heard << text; };
    const auto plan = LivePlan::parse(Json::parse(R"({"mode":"gpt_live","people":3,"seconds":600,"floor":"operator",
        "window":"image","avatar":true,"credential":"save","visualBrief":true,"assistant":true,"activity":"captions",
        "extensionLimitSeconds":1800,"allowReconnect":true,"retainContext":true,"micPolicy":"verify"})"));
    ASSERT_TRUE(plan);
    panel.show(plan->mode, plan, "Claude Code", "Divu");
    // A negative remainder is shown as 0 s in the window title.
    panel.showRemaining(-5, plan->mode, false);
    panel.setupStatus({.virtualRoute = true, .mic = "muted", .count = 3});
    EXPECT_EQ(window.windowTitle(), "Sollerin™ · Handover review · 0 s left");
    // The extension limit of 1,800 seconds is 30 minutes, which cost $1.50 at $0.05 a minute.
    EXPECT_TRUE(showsText(&window, "Claude Code can extend to 30 min in total, estimated $1.50 USD."));

    const QString consent = "I consent · Hand over these controls to my AI agent";
    const QString key = "sk-" + QString(20, 'a');
    type(&window, "Private OpenAI project key", "not a key");
    saveScreenshot("live-review");
    // Consent with an unusable key only shows a message. Nothing is approved, as the final list
    // confirms.
    pressButton(&window, consent);
    EXPECT_TRUE(showsText(&window, "Enter a valid project key"));
    type(&window, "Private OpenAI project key", key);
    pressButton(&window, consent);
    // A second press must not approve again, so the key may appear only once in the list. The
    // field is emptied too, so the key does not stay on the screen.
    pressButton(&window, consent);
    EXPECT_EQ(shownControl<QLineEdit>(&window, "Private OpenAI project key")->text(), "");

    panel.update({"Listening", true, true, true, LivePlan::Activity::captions, true, {{600, 1800}}});
    panel.identity({"Divu", "marin", {}, "ZOOM MIC OPEN", true});
    saveScreenshot("live-running");
    pressButton(&window, "Stop Screen");
    panel.delegatedSession("Divu");
    saveScreenshot("live-delegated");
    pressButton(&window, "Revoke access");

    panel.showFailure({.detail = "route_lost", .code = "balance", .parameter = "session", .paid = true});
    saveScreenshot("live-failure");
    EXPECT_TRUE(panel.hasNotice() && pressButton(&window, "Dismiss"));
    EXPECT_FALSE(panel.hasNotice());
    // Dismissing the failure restores the title that the window had before the panel changed it.
    EXPECT_EQ(window.windowTitle(), "Room");
    EXPECT_EQ(heard, (QStringList{key, "stop_screen", "revoke_paid"}));
}

TEST(FailureExplanation, TheCodeWinsUnlessItIsTheProvidersRefusal)
{
    // The specific code quota decides the text although the detail says route_lost. A parameter of
    // "unknown" is left out of the last line.
    EXPECT_EQ(failureExplanation("route_lost", "quota", "unknown"),
              "Check the OpenAI project’s billing and available quota.\n\nquota");
    // Here the detail decides. As a detail, permission_denied means the microphone, as the check
    // below shows, but as a code beside permissions it stands for the provider's refusal.
    EXPECT_EQ(failureExplanation("permissions", "permission_denied", "model"),
              "Check the project’s permissions for live sessions.\n\npermission_denied · model");
    EXPECT_TRUE(failureExplanation("permission_denied", "unknown", "unknown").startsWith("Microphone permission"));
    EXPECT_TRUE(failureExplanation("backpressure", "unknown", "voice").startsWith("The session stopped without"));
}

} // namespace
} // namespace sollerin
