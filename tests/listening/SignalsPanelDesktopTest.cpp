/*
 * Opens the real signals panel in a window, saves two pictures of it for inspection, and checks
 * the geometry of its rows. The check compares each visible control with the container and with
 * the controls after it, and describe names the culprits in a failure.
 */
#include "Sollerin/listening/MeetingSignalsPanel.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScrollArea>

namespace sollerin {
namespace {

// Names a widget by its label or button text, or else by its accessible name. The position is
// relative to the parent, the same coordinates the test compares.
std::string describe(const QWidget* widget)
{
    const QRect frame = widget->geometry();
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const QString text = label ? label->text() : button ? button->text() : widget->accessibleName();
    return QString("%1 \"%2\" at %3,%4 %5×%6")
        .arg(widget->metaObject()->className(), text)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .toStdString();
}

TEST(SignalsPanel, LaysOutEveryOptionClearOfTheOthers)
{
    Defaults defaults;
    MeetingSignals model(defaults, OverlayCatalog::standard());
    MeetingSignalsPanel panel(model);
    panel.open();
    ui::Window* const window = panel.window();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));

    auto* const scroller = window->findChild<QScrollArea*>();
    // Saving a picture does not create missing folders.
    QDir().mkpath(buildPath("screenshots"));
    scroller->ensureWidgetVisible(window->findChild<QWidget*>("statusOverlay.effectiveLanguage"), 0, 0);
    // Lets the scrolling take effect before the window is pictured.
    drainMainLoop();
    EXPECT_TRUE(window->grab().save(buildPath("screenshots/signals-overlay-options.png")));
    QWidget* const rows = scroller->widget();
    // Grabbing the content widget itself also renders the rows outside the scrolled view.
    EXPECT_TRUE(rows->grab().save(buildPath("screenshots/signals-rows.png")));

    // Every control of the rows is whole and clear of the others. Labels may reach into a neighbour's margin.
    auto shown = rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // isHidden is true only for controls hidden on purpose, so those merely scrolled out of sight
    // are still checked. Only direct children are listed, because nested ones would overlap their
    // own parents.
    shown.removeIf([](const QWidget* widget) { return qobject_cast<const QLabel*>(widget) || widget->isHidden(); });
    // Guards against an empty or nearly empty list, with which the loops below would pass without
    // checking anything.
    ASSERT_GT(shown.size(), 60);
    for (auto first = shown.begin(); first != shown.end(); ++first) {
        EXPECT_TRUE(rows->rect().contains((*first)->geometry())) << describe(*first);
        // Starting after the first control compares each pair once and no control with itself.
        // Rectangles that only touch do not intersect.
        for (auto second = std::next(first); second != shown.end(); ++second)
            EXPECT_FALSE((*first)->geometry().intersects((*second)->geometry()))
                << describe(*first) << " and " << describe(*second);
    }
}

} // namespace
} // namespace sollerin
