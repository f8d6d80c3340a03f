#pragma once

#include <QPainter>

namespace sollerin {

// A filled rounded rectangle, with its border (if it has one) centred on the edge.
inline void drawPanel(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                      const QPen& border = Qt::NoPen)
{
    painter.setPen(border);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace sollerin
