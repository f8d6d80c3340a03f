#pragma once

#include <QImage>

namespace sollerin {

// How many pixels of `area` differ enough to be seen.
inline int changedPixels(const QImage& first, const QImage& second, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += std::abs(qGray(first.pixel(x, y)) - qGray(second.pixel(x, y))) > 12;
    }
    return count;
}

} // namespace sollerin
