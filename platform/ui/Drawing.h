#pragma once

#include "platform/ui/Theme.h"

#include <QRectF>
#include <QString>

class QPainter;

// Painter coordinates run from the top left. Everything here may be used on a `QImage` from any thread.
namespace sollerin::ui {

// Turns a rectangle or point measured from the lower left of a surface into one from its top left, and back.
QRectF flipped(const QRectF& rect, double surfaceHeight);
QPointF flipped(const QPointF& point, double surfaceHeight);
// The largest rectangle of `content`'s proportions, centred in `box`.
QRectF fitted(const QSizeF& content, const QRectF& box);

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// The line lies inside `rect`.
void strokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width = 1);

double textWidth(const QString& text, const QFont& font);
// The height that `text` takes when wrapped at `width`.
double textHeight(const QString& text, const QFont& font, double width);
// `text`, cut at its tail with an ellipsis when it is wider than `width`.
QString truncated(const QString& text, const QFont& font, double width);

// One line on a baseline. `origin` is its left end, middle or right end, by `alignment`.
void drawText(QPainter& painter, const QString& text, const QPointF& origin, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft);

struct TextBoxOptions {
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wraps = true;
    // How far the text may be scaled down before it is cut with an ellipsis.
    double smallestScale = 1;
};

// Plain text inside `box`. Answers whether all of it was shown.
bool drawTextBox(QPainter& painter, const QString& text, const QRectF& box, const QFont& font, const QColor& color,
                 const TextBoxOptions& options = {});

} // namespace sollerin::ui
