#pragma once

#include <QString>
#include <optional>

namespace sollerin {

// The video half of the device self-check: composes overlays over plain pictures and inspects the pixels. It needs
// fonts, and so a QGuiApplication, but no display. Answers the name of the first check that failed.
std::optional<QString> firstFailedOverlayCheck();

inline bool checkOverlays()
{
    return !firstFailedOverlayCheck();
}

} // namespace sollerin
