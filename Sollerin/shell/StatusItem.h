#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

namespace sollerin {

// The menu-bar item, as a tray icon. It exists even where no tray shows it. Main thread.
class StatusItem {
public:
    struct Look {
        QString symbol;
        // A tray has no room for a title, so it heads the tooltip.
        QString title;
        QString toolTip;
        bool badge = false;
    };

    // `activated` runs on a plain click of the icon.
    explicit StatusItem(std::function<void()> activated);

    QMenu* menu() { return &menu_; }
    const Look& look() const { return look_; }
    void show(const Look& look);

    // The items that follow the room's state. `access` may be absent.
    QAction* neutral = nullptr;
    QAction* naturalIdle = nullptr;
    QAction* handOver = nullptr;
    QAction* peek = nullptr;
    QAction* stopStage = nullptr;
    QAction* withdraw = nullptr;
    QAction* access = nullptr;

private:
    QMenu menu_;
    QSystemTrayIcon icon_;
    Look look_;
};

} // namespace sollerin
