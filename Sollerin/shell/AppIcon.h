#pragma once

#include <QIcon>
#include <QImage>

namespace sollerin {

struct IconOptions {
    // Adds the red "1" of a pending request or update.
    bool badge = false;
};

QImage appIconImage(int pixels);
QIcon appIcon(IconOptions options = {});
// A symbol on the application's colour, which shows on light and dark panels alike.
QIcon tileIcon(const QString& symbol, IconOptions options = {});

} // namespace sollerin
