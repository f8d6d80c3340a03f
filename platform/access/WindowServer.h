#pragma once

#include <QString>

#include <optional>

namespace sollerin {

// What the X server says of a window, which is what another program's share picker goes by.
struct ListedWindow {
    QString title;
    bool onScreen = false;
    // Neither above nor below ordinary windows.
    bool normalLayer = false;
    // Among the window manager's clients, as a window of this process.
    bool shareable = false;

    // `window` must be a window of ours that still exists. None where there is no X server.
    static std::optional<ListedWindow> of(quintptr window);
};

} // namespace sollerin
