#pragma once

#include <QApplication>
#include <memory>

namespace sollerin {

enum class Surface {
    // Fonts, images and a run loop, with no display.
    offscreen,
    display,
};

// The application object, with our look. Qt is never shown the command line, so it can take no option for its own.
// Null, after a line on standard error, when a display is needed and there is none.
std::unique_ptr<QApplication> makeApplication(Surface surface);

} // namespace sollerin
