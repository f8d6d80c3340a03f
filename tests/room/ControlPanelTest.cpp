/*
 * Renders the control panel in a real window and checks what a user would find there: which
 * controls are enabled, what the labels say and where the keyboard focus goes. A test passes a
 * page and its content to render, then looks controls up by object name. Clicks come back as JSON
 * requests through the changed callback, which may render again before the click has returned.
 */
#include "Sollerin/shell/ControlPanel.h"

#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

#include <QTest>

namespace sollerin {
namespace {

using Page = ControlPanel::Page;
using testing::Contains;
using testing::ElementsAre;

// The window has to stay the first member, because the initialisers of the other two add their
// widgets to it.
struct Drawer : testing::Test {
    Drawer() { drawer->trigger = trigger; }

    // The page's controls come after the rail's, with which they may share a word.
    QAbstractButton* control(const QString& word) const { return drawer->findChildren<QAbstractButton*>(word).last(); }

    QStringList texts() const
    {
        QStringList all;
        for (const auto* label : drawer->findChildren<QLabel*>())
            all << label->text();
        return all;
    }

    ui::Window window{"Room", {1036, 728}};
    ui::Button* trigger = window.add(new ui::Button("Open"), {});
    ControlPanel* drawer = window.add(new ControlPanel, {{}, ControlPanel::designSize});
};

TEST_F(Drawer, ABusyRoomKeepsOnlyTheHarmlessRows)
{
    drawer->render(Page::privacy, {.busy = true});
    EXPECT_FALSE(control("access")->isEnabled());
    EXPECT_TRUE(control("withdraw")->isEnabled());

    drawer->render(Page::uninstall, {.busy = true, .drivers = {"runtime"}});
    EXPECT_FALSE(control("runtime")->isEnabled());
    EXPECT_FALSE(control("trashApp")->isEnabled());
    EXPECT_TRUE(control("updates")->isEnabled());
    // A render replaces the earlier content as a whole, so leaving out busy ends the busy state.
    // The driver row stays disabled because only the runtime is listed as installed.
    drawer->render(Page::uninstall, {.drivers = {"runtime"}});
    EXPECT_TRUE(control("runtime")->isEnabled());
    EXPECT_FALSE(control("driver")->isEnabled());
}

TEST_F(Drawer, TellsTheStateOfUpdates)
{
    // Each row gives the status, a label it must produce, and one control with its expected state.
    // An empty status must still give a readable page, with downloading disabled.
    const std::tuple<Json, QString, const char*, bool> cases[] = {
        {Json::object(), "Updates unavailable", "download", false},
        {{{"phase", "downloading"}, {"progress", 42}}, "Downloading · 42%", "check", false},
        {{{"phase", "available"}, {"currentBuild", 10}, {"latestBuild", 12}},
         "Build 12 · Installed 10",
         "download",
         true},
        {{{"phase", "idle"}, {"currentBuild", 12}, {"lastCheck", "never"}},
         "Build 12   ·   No check yet",
         "check",
         true},
        {{{"phase", "waiting"}, {"reason", "active_session"}},
         "Waiting for calls, devices and chats to finish.",
         "install",
         true},
    };
    for (const auto& [status, text, word, enabled] : cases) {
        drawer->render(Page::updates, {.updates = status});
        EXPECT_THAT(texts(), Contains(text));
        EXPECT_EQ(control(word)->isEnabled(), enabled) << status;
    }
}

TEST_F(Drawer, RedrawsInsideItsOwnClickAndKeepsTheKeyboard)
{
    const ControlPanel::Content content{.updates = {{"revision", 4}, {"autoDownload", true}}};
    std::vector<Json> requests;
    // Rendering here happens while the clicked button is still handling its click, so the panel
    // must not destroy that button under its own handler.
    drawer->changed = [&](const Json& request) {
        requests.push_back(request);
        drawer->render(Page::updates, content);
    };
    drawer->render(Page::updates, content);
    control("autoDownload")->setFocus();
    control("autoDownload")->click();
    drainMainLoop();

    // The request carries the revision that was shown, the flipped value of the clicked switch,
    // and false for autoInstall, which the content had left out.
    EXPECT_THAT(
        requests,
        ElementsAre(Json{{"action", "configure"}, {"revision", 4}, {"autoDownload", false}, {"autoInstall", false}}));
    EXPECT_EQ(window.focusWidget(), control("autoDownload"));
    // Focus must never leave the drawer, so Tab has to wrap round once the controls run out.
    for (int presses = 0; presses < 30; ++presses) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(drawer->isAncestorOf(window.focusWidget()));
    }
    // Escape hides the drawer and gives the focus back to the trigger set by the fixture.
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(drawer->isHidden());
    EXPECT_EQ(window.focusWidget(), trigger);
}

} // namespace
} // namespace sollerin
