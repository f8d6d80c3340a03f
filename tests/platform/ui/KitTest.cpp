/*
 * Exercises the widget kit by placing views, sending keys and clicks, and reading back geometry,
 * responses and stored permissions. Frames are measured from the bottom left unless a view says
 * otherwise, and the kit turns them into Qt's top-left geometry at the current scale. Setting a
 * control's value from code stays silent; user input fires its action.
 */
#include "platform/ui/Kit.h"

#include "platform/system/Permissions.h"
#include "platform/ui/PermissionWindows.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace sollerin;
using namespace sollerin::ui;

TEST(Placement, FlipsFramesAndScalesThemWithTheContent)
{
    Window window("Test", {400, 200});
    auto* card = new View;
    auto* early = card->add(new Label("added before its parent had a size"), {10, 10, 50, 20});
    window.add(card, {20, 30, 200, 100});
    auto* top = window.add(new View({0, 0}, Origin::topLeft), {0, 0, 100, 100})->add(new Label, {4, 6, 10, 10});

    // In a content 200 high, a frame at 30 and 100 high starts at 200 - 30 - 100 = 70 from the
    // top. The label was placed before the card had a height and still ends up at 100 - 10 - 20 =
    // 70.
    EXPECT_EQ(card->geometry(), QRect(20, 70, 200, 100));
    EXPECT_EQ(early->geometry(), QRect(10, 70, 50, 20));
    EXPECT_EQ(top->geometry(), QRect(4, 6, 10, 10));

    window.content()->setScale(0.5);
    EXPECT_EQ(card->geometry(), QRect(10, 35, 100, 50));
    EXPECT_EQ(early->geometry(), QRect(5, 35, 25, 10));
    // frameOf() gives back the unscaled frame from the bottom left, though the geometry is now
    // halved.
    EXPECT_EQ(frameOf(early), QRectF(10, 10, 50, 20));
}

TEST(Placement, HiddenIsTheControlsOwnFlag)
{
    Window window("Test", {100, 100});
    auto* hidden = new Button("Hidden");
    hidden->hide();
    // isHidden() is asked because nothing in a window that was never presented is visible.
    EXPECT_TRUE(window.add(hidden, {})->isHidden());
    EXPECT_FALSE(window.add(new Button("Shown"), {})->isHidden());
}

TEST(Controls, OnlyTheUserFiresActions)
{
    int fired = 0;
    const auto count = [&] { ++fired; };
    CheckBox box("Box", count);
    PopUp list({"One", "Two"}, count);
    Segmented row({"One", "Two"}, count);
    Slider slider(0, 7, 8, count);
    TextView text;
    text.changed = count;

    box.setChecked(true);
    list.setCurrentIndex(1);
    row.setSelected(1);
    slider.setNumber(3);
    text.setText("set");
    EXPECT_EQ(fired, 0);

    // One user act on each of five controls makes five calls. Key_Up moves the list from the
    // second entry to the first, and Key_Right moves the slider from 3 to 4.
    box.click();
    QTest::keyClick(&list, Qt::Key_Up);
    row.segment(0)->click();
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&text, 'a');
    EXPECT_EQ(fired, 5);
    EXPECT_EQ(row.selected(), 0);
    EXPECT_EQ(slider.number(), 4);
}

TEST(Controls, EscapeGoesToTheTopmostShownButton)
{
    Window window("Test", {100, 100});
    QStringList pressed;
    for (const QString name : {"lower", "upper"})
        window.add(new Button(name, [&, name] { pressed << name; }), {})->setKeyEquivalent(Qt::Key_Escape);

    QTest::keyClick(&window, Qt::Key_Escape);
    // The button added later takes the key first; once hidden, it must let the key through to the
    // other.
    buttonForKey(&window, Qt::Key_Escape)->hide();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(pressed, QStringList({"upper", "lower"}));
}

TEST(Sheets, CompleteOnceAndAfterDetaching)
{
    Window window("Test", {400, 300});
    window.present();
    QList<int> responses;
    const auto ask = [&] {
        auto* alert = new Alert("Question");
        alert->addButton("Save");
        alert->addButton("Cancel");
        // A response of 99 would mean that a sheet was still attached when the completion ran.
        alert->begin(&window, [&](int response) { responses << (attachedSheet(&window) ? 99 : response); });
        EXPECT_EQ(attachedSheet(&window), alert);
        return alert;
    };

    QTest::keyClick(ask(), Qt::Key_Return);
    QTest::keyClick(ask(), Qt::Key_Escape);
    auto* ended = ask();
    // The first call ends the sheet as aborted, and the second must add no response. Closing the
    // window also counts as aborted, so four alerts leave four entries.
    endSheet(ended);
    endSheet(ended, 0);
    ask()->close();
    EXPECT_EQ(responses, QList<int>({0, 1, aborted, aborted}));
}

TEST(Sheets, SurviveTheirParentInEitherOrder)
{
    Window sheet("Sheet", {100, 100});
    auto parent = std::make_unique<Window>("Parent", QSizeF(200, 200));
    beginSheet(parent.get(), &sheet, [](int) { FAIL(); });
    // The sheet lives on the stack, so the dying parent must let go of it and not delete it.
    // Neither order of destruction may call the completion.
    parent.reset();
    EXPECT_EQ(sheetParent(&sheet), nullptr);

    auto second = std::make_unique<Window>("Second", QSizeF(50, 50));
    beginSheet(&sheet, second.get(), [](int) { FAIL(); });
    second.reset();
    EXPECT_EQ(attachedSheet(&sheet), nullptr);
}

TEST(Symbols, EveryOneLeavesAMark)
{
    QImage blank(32, 32, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    for (const auto& name : symbolNames())
        EXPECT_NE(symbolImage(name, 32, color::ink), blank) << name.toStdString();
    EXPECT_TRUE(symbolImage("no.such.symbol", 32, color::ink).isNull());
}

TEST(PermissionWindows, ThePromptStoresAnAnswerThatThePageCanChange)
{
    const auto shown = [](const char* name) -> QWidget* {
        for (auto* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == name && window->isVisible())
                return window;
        }
        return nullptr;
    };
    providePermissionWindows();
    std::optional<bool> granted;
    requestPermission(Permission::microphone, [&](bool answer) { granted = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("permission.prompt") != nullptr; }, 30'000));
    // Return must leave the prompt open, for the next line looks it up again; Escape is what
    // denies.
    QTest::keyClick(shown("permission.prompt"), Qt::Key_Return);
    QTest::keyClick(shown("permission.prompt"), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted.has_value(); }, 30'000));
    EXPECT_EQ(permissionStatus(Permission::microphone), PermissionStatus::denied);

    showPermissionSettings(Permission::microphone);
    shown("permission.settings")->findChild<QCheckBox*>("permission.microphone")->click();
    EXPECT_EQ(permissionStatus(Permission::microphone), PermissionStatus::authorized);
    shown("permission.settings")->close();
}
