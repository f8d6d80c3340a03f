#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace sollerin {

// One measured line of overlay text. It never changes, and may be drawn on any thread.
class TextLine {
public:
    enum class Face { medium, bold, emoji };
    enum class Breaks { betweenWords, anywhere };

    TextLine(QString text, int size, Face face, QColor color = Qt::white);

    // As many whole lines, up to `maxLines`, as can be cut from the start of `text` at `limit` points.
    static std::vector<TextLine> wrap(const QString& text, int size, double limit, Breaks breaks, std::size_t maxLines);

    const QString& text() const { return text_; }
    double width() const { return width_; }
    // The inked area, from the start of the baseline.
    QRectF glyphBounds() const;
    // How far the baseline lies below the middle of the line.
    double baselineBelowMiddle() const;

    TextLine truncated(double limit) const;
    void draw(QPainter& painter, const QPointF& baseline) const;
    // Narrowed, never widened, to fit `limit`.
    void drawSqueezed(QPainter& painter, const QPointF& baseline, double limit) const;

private:
    const QFont& font() const;

    QString text_;
    int size_;
    Face face_;
    QColor color_;
    double width_;
};

// The widest line's width, rounded up.
double widest(const std::vector<TextLine>& lines);
// The UTF-16 units that the lines hold together.
qsizetype coveredLength(const std::vector<TextLine>& lines);

} // namespace sollerin
