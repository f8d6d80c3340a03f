#include "Sollerin/listening/MeetingSignalsPanel.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

#include <QDir>
#include <QScrollArea>

namespace sollerin {
namespace {

TEST(SignalsPanel, ShowsTheOverlayOptionsOnTheDesktop)
{
    Defaults defaults;
    MeetingSignals model(defaults, OverlayCatalog::standard());
    MeetingSignalsPanel panel(model);
    panel.open();
    ui::Window* const window = panel.window();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));

    auto* const scroller = window->findChild<QScrollArea*>();
    QDir().mkpath(buildPath("screenshots"));
    for (const char* shown : {"statusOverlay.corner", "statusOverlay.effectiveLanguage"}) {
        scroller->ensureWidgetVisible(window->findChild<QWidget*>(shown), 0, 0);
        drainMainLoop();
        EXPECT_TRUE(window->grab().save(buildPath(QString("screenshots/signals-%1.png").arg(shown))));
    }
    EXPECT_TRUE(scroller->widget()->grab().save(buildPath("screenshots/signals-rows.png")));
}

} // namespace
} // namespace sollerin
