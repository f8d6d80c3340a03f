/*
 * Joins a tray icon to its menu and click callback, and redraws it from each look it is given.
 */
#include "Sollerin/shell/StatusItem.h"

#include "Sollerin/shell/AppIcon.h"

namespace sollerin {

StatusItem::StatusItem(std::function<void()> activated)
{
    menu_.setObjectName("room.statusMenu");
    menu_.setAccessibleName("Sollerin™");
    icon_.setContextMenu(&menu_);
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [activated = std::move(activated)](auto reason) {
        if (reason == QSystemTrayIcon::Trigger)
            activated();
    });
}

void StatusItem::show(const Look& look)
{
    // The icon is rebuilt only when symbol or badge differs from the last look, so look_ must be
    // updated after this test.
    if (look.symbol != look_.symbol || look.badge != look_.badge)
        icon_.setIcon(tileIcon(look.symbol, {.badge = look.badge}));
    icon_.setToolTip(look.title.isEmpty() ? look.toolTip : look.title.trimmed() + '\n' + look.toolTip);
    icon_.show();
    look_ = look;
}

} // namespace sollerin
