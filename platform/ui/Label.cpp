/*
 * Keeps the text and its settings in `QLabel` but paints them with the kit's own `drawTextBox`,
 * over an optional rounded fill. Changing a colour only asks for a repaint.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/View.h"

#include <QPainter>

namespace sollerin::ui {

Label::Label(const QString& text, const QFont& font, const QColor& color)
    : color_(color)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(font);
    setText(text);
}

void Label::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void Label::setFill(const QColor& color, double radius)
{
    fill_ = color;
    radius_ = radius;
    update();
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto area = beginDrawing(painter, this);
    if (fill_.alpha() > 0)
        fillRounded(painter, area, radius_, fill_);
    // Text that doesn't fit shrinks to at most four fifths of its size before it is cut. Without
    // word wrap, line breaks become spaces.
    drawTextBox(painter, text(), area, font(), color_,
                {.alignment = alignment(), .wraps = wordWrap(), .smallestScale = 0.8});
}

} // namespace sollerin::ui
