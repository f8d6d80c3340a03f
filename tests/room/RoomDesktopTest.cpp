/*
 * Runs the whole practice room on a desktop and works it as a user would, through its buttons,
 * sheets, drawer and menu bar item. The fixture clears the stored defaults and fixes practice
 * settings, but leaves launching to the test, which may first store defaults or fix other
 * settings. Widgets are found by object name and windows by searching the application's top-level
 * ones. Where the room finishes something later, the tests wait for the visible result.
 */
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/shell/CameraOverlayView.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/shell/room/PracticeRoom.h"
#include "Sollerin/voices/HostProfile.h"
#include "platform/core/Bundle.h"
#include "platform/system/Session.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

#include <QMenu>

namespace sollerin {
namespace {

using testing::HasSubstr;

struct Room : testing::Test {
    Room()
    {
        Defaults::standard().removeAll();
        LaunchSettings settings({}, Bundle::main());
        settings.practiceOnly = true;
        fixLaunchSettings(settings);
    }

    // Calling this again acts as a restart: the old room is destroyed before the new one is built,
    // and only what was stored in the defaults carries over.
    void launch()
    {
        room.reset();
        room = std::make_unique<PracticeRoom>();
        room->launch();
    }

    template <class Widget = ui::Button>
    Widget& control(const QString& name) const
    {
        // The name must exist and the widget must be of the requested type, since neither the
        // lookup nor the cast is checked.
        return *static_cast<Widget*>(room->window()->findChildren<QWidget*>(name).last());
    }

    PracticeStage& stage() const { return control<PracticeStage>("room.stage"); }
    std::string text(const QString& name) const { return control<QLabel>(name).text().toStdString(); }
    QWidget* sheet() const { return ui::attachedSheet(room->window()); }

    // Gives null when the status menu or the item is missing, which is how a test can tell that
    // the room has taken its menu away.
    static QAction* trayItem(const QString& title)
    {
        for (auto* window : QApplication::topLevelWidgets()) {
            for (auto* item : window->objectName() == "room.statusMenu" ? window->actions() : QList<QAction*>()) {
                if (item->text() == title)
                    return item;
            }
        }
        return nullptr;
    }

    // A closed viewer gives null even if its window object still exists, because only visible
    // windows count.
    static PracticeStage* viewerStage()
    {
        for (auto* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle().contains("Participant view"))
                return dynamic_cast<PracticeStage*>(static_cast<ui::Window*>(window)->content()->children().first());
        }
        return nullptr;
    }

    // The page's button in the rail and the row on the page may share a name, as with devices. The
    // first match is the rail's, and control takes the last, which is the row.
    void pressRow(const QString& page, const QString& word)
    {
        control("room.drawer").click();
        room->window()->findChildren<QAbstractButton*>(page).first()->click();
        control(word).click();
    }

    std::unique_ptr<PracticeRoom> room;
};

TEST_F(Room, BothStagesFollowTheModeAndTheHost)
{
    launch();
    control("room.viewer").click();
    // Setting the index is followed by calling the action by hand, which stands in for a user's
    // choice.
    control<ui::PopUp>("room.profile").setCurrentIndex(1);
    control<ui::PopUp>("room.profile").action();
    for (const auto* each : {&stage(), viewerStage()})
        EXPECT_EQ(each->drawing()->renderer().host(), LocalHost::zudiva);
    EXPECT_EQ(text("room.outcome"), "Talk to Zudiva");
    EXPECT_THAT(stage().cameraOverlay()->accessibleName().toStdString(), HasSubstr("Zudiva, AI disconnected"));

    control<ui::Segmented>("room.mode").segment(0)->click();
    // The drawings go at once in both windows, while the still pictures arrive later. Until then
    // the sample button stays disabled, so nothing can start on an empty stage.
    EXPECT_FALSE(stage().drawing() || viewerStage()->drawing());
    EXPECT_FALSE(control("room.sample").isEnabled());
    ASSERT_TRUE(waitUntil([&] { return control("room.sample").isEnabled() && !stage().portrait()->image().isNull(); }));
    EXPECT_FALSE(viewerStage()->slide()->image().isNull());

    // Closing the viewer must not close the room, and the button has to offer opening it again.
    viewerStage()->window()->close();
    EXPECT_EQ(control("room.viewer").title(), "Open viewer");
    EXPECT_TRUE(room->window()->isVisible());
}

TEST_F(Room, AFailedPortraitFallsBackToAStillAndSaysSoUntilRetried)
{
    launch();
    // The renderer itself works here. Calling its failure hook is enough to make the stage drop to
    // the still picture.
    notify(stage().drawing()->onFailure);
    ASSERT_TRUE(waitUntil([&] { return !stage().portrait()->image().isNull(); }));
    EXPECT_THAT(text("room.loading"), HasSubstr("Live 2D unavailable"));

    // Choosing the dimension again counts as the retry: the drawing is back at once, and the
    // notice gives way when it has loaded.
    control<ui::Segmented>("room.dimension").segment(0)->click();
    EXPECT_TRUE(stage().drawing());
    EXPECT_TRUE(waitUntil([&] { return text("room.loading").ends_with("Auto"); }));
}

// A presentation needs its viewer first, so the preview is refused, and that refusal must stay in view.
TEST_F(Room, AVoicePreviewThatCannotBeginLeavesItsRefusalInView)
{
    LaunchSettings settings = launchSettings();
    settings.personalPresentation = true;
    fixLaunchSettings(settings);
    launch();
    const std::string progress = text("room.progress");
    control("room.quality").click();
    // The third button asks for the voice preview. The progress text was saved beforehand to show
    // that a refused preview leaves no trace of having begun.
    static_cast<ui::Alert*>(sheet())->button(2)->click();
    EXPECT_EQ(text("room.help"), "Open the viewer, then connect your chat for this Zoom presentation.");
    EXPECT_EQ(text("room.progress"), progress);
}

TEST_F(Room, TheMenuBarItemStopsAConversation)
{
    launch();
    control("room.paired").click();
    // The button is hidden for as long as the conversation lasts, so its return shows that the
    // menu item really ended it.
    ASSERT_TRUE(control("room.paired").isHidden());
    trayItem("Stop conversation")->trigger();
    EXPECT_FALSE(control("room.paired").isHidden());
    EXPECT_EQ(text("room.outcome"), "Talk to Divu");
}

TEST_F(Room, TheDevicesRowOpensThePanelAndASheetHoldsTheRoom)
{
    launch();
    pressRow("devices", "devices");
    ASSERT_TRUE(dynamic_cast<DevicePanel*>(sheet()));

    // With a sheet attached the command is ignored. The same command hides the window once the
    // sheet has ended.
    trayItem("Run in Background")->trigger();
    EXPECT_TRUE(room->window()->isVisible());
    ui::endSheet(sheet());
    trayItem("Run in Background")->trigger();
    EXPECT_FALSE(room->window()->isVisible());

    // The request goes out by name and is answered through the main loop, so the window's return
    // has to be waited for.
    const Reopening reopening("test", [this] { room->toForeground(); });
    ASSERT_TRUE(Reopening::ask("test"));
    EXPECT_TRUE(waitUntil([&] { return room->window()->isVisible(); }));
}

TEST_F(Room, MeetingPathsAreOfferedAgainOnceASheetHasClosed)
{
    launch();
    control("room.devices").click();
    // The path button follows the sheet with a delay in both directions. Without this wait, the
    // next one could pass on the state from before the sheet opened.
    ASSERT_TRUE(waitUntil([&] { return !control("room.route").isEnabled(); }));
    ui::endSheet(sheet());
    ASSERT_TRUE(waitUntil([&] { return control("room.route").isEnabled(); }));

    control("room.route").click();
    const auto items = control("room.route").findChild<QMenu*>()->actions();
    EXPECT_TRUE(items[0]->isChecked());
    items[2]->trigger();
    EXPECT_EQ(text("room.help"), "Zoom Workplace · Preference only. No meeting has started.");
}

TEST_F(Room, EveryDrawerPageOpens)
{
    launch();
    QDir().mkpath(buildPath("screenshots"));
    control("room.drawer").click();
    // The drawer is reached from its home button, two parents up. A page's word is also the name
    // of its button, so a new page is covered here without a change.
    auto* drawer = static_cast<ControlPanel*>(control("home").parentWidget()->parentWidget());
    for (const auto page : ControlPanel::pageWords.cases()) {
        const QString word = ControlPanel::pageWords.word(page);
        drawer->findChild<QAbstractButton*>(word)->click();
        EXPECT_EQ(drawer->page(), page);
        room->window()->grab().save(buildPath("screenshots/drawer-" + word + ".png"));
    }
}

TEST_F(Room, ChoicesSurviveARestart)
{
    launch();
    pressRow("avatar", "neutral");
    control("room.quality").click();
    // A click flips the box, so the result depends on the cleared defaults from which the fixture
    // starts. Button 0 then confirms the sheet.
    for (auto* box : sheet()->findChildren<QCheckBox*>()) {
        if (box->text().startsWith("Review every question"))
            box->click();
    }
    static_cast<ui::Alert*>(sheet())->button(0)->click();

    launch();
    EXPECT_TRUE(trayItem("Neutral expressions only")->isChecked());
    EXPECT_THAT(text("room.note"), HasSubstr("Questions you address or confirm"));
}

TEST_F(Room, TheConfirmedHostProfileComesBackAfterARestart)
{
    const auto builtins = HostProfile::builtins();
    // The desired profile repeats the second entry of the list, so the menu must come up at index
    // 1.
    const Json library{{"profiles", {builtins[0].fields(), builtins[1].fields()}}, {"desired", builtins[1].fields()}};
    Defaults::standard().setBytes("sollerin-profiles.v1", QByteArray::fromStdString(library.dump()));

    launch();
    EXPECT_EQ(control<ui::PopUp>("room.profile").currentIndex(), 1);
    EXPECT_EQ(text("room.outcome"), "Talk to Zudiva");
    EXPECT_EQ(stage().drawing()->renderer().host(), LocalHost::zudiva);
}

TEST_F(Room, APresentationKeepsItsControlsInFrontOfTheSharedScreen)
{
    LaunchSettings settings({"--personal-presentation"}, Bundle::main());
    settings.practiceOnly = true;
    settings.personalPresentation = true;
    fixLaunchSettings(settings);
    launch();

    // Nobody has clicked the button, so this title shows that a presentation opens its viewer by
    // itself. The room's window must still end up as the active one.
    EXPECT_EQ(control("room.viewer").title(), "Close viewer");
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == room->window(); }, 20s));
}

TEST_F(Room, ClosingTheWindowStopsEverythingOnce)
{
    launch();
    control("room.viewer").click();
    room->window()->close();
    EXPECT_FALSE(stage().drawing());
    EXPECT_FALSE(viewerStage());
    EXPECT_FALSE(trayItem("Run in Background"));

    // The room has already stopped by now. A second shutdown must do no harm, and a late request
    // to come forward must not bring the window back.
    room->shutdown();
    room->toForeground();
    EXPECT_FALSE(room->window()->isVisible());
}

} // namespace
} // namespace sollerin
