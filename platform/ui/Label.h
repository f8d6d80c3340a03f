#pragma once

#include "platform/ui/Theme.h"

#include <QLabel>

namespace sollerin::ui {

// Plain wrapping text, never HTML. Text too long for its frame is set a little smaller, then cut with an ellipsis.
// `setText`, `text`, `setFont` and `setAlignment` are Qt's; `setWordWrap(false)` makes it one truncated line.
class Label : public QLabel {
public:
    explicit Label(const QString& text = {}, const QFont& font = ui::font(13), const QColor& color = color::label);

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // A rounded face behind the text, as for a badge.
    void setFill(const QColor& color, double radius);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    QColor fill_ = color::clear;
    double radius_ = 0;
};

} // namespace sollerin::ui
