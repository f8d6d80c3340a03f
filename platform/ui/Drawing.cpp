/*
 * Measures, wraps, truncates and paints text, and fills or strokes rounded shapes for the kit's
 * widgets. `drawTextBox` asks `layOutBlock` for the lines at full size, then at ever smaller
 * scales until the text fits, and paints each line through `drawText`. Line heights come from one
 * function, so `textHeight` agrees with what `drawTextBox` later needs. No state is kept between
 * calls, and the painter's settings are restored after each drawing.
 */
#include "platform/ui/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace sollerin::ui {
namespace {

constexpr double lineHeightInEms = 1.24;
constexpr double shrinkStep = 0.02;

double lineHeight(const QFont& font)
{
    // A font set in points reports a pixel size of -1, so its height comes from the metrics
    // instead.
    return font.pixelSize() > 0 ? font.pixelSize() * lineHeightInEms : QFontMetricsF(font).height();
}

QStringList wrappedLines(QString text, const QFont& font, double width)
{
    // `QTextLayout` breaks at a line separator, not at '\n'. The swap is one character for one, so
    // the offsets used below stay right.
    text.replace('\n', QChar::LineSeparator);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    QTextLayout layout(text, font);
    layout.setTextOption(option);

    QStringList lines;
    layout.beginLayout();
    for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        auto words = text.mid(line.textStart(), line.textLength());
        // A line's range includes the blanks and the separator at its end, which would shift
        // centred or right-aligned text.
        while (!words.isEmpty() && words.back().isSpace())
            words.chop(1);
        lines << words;
    }
    layout.endLayout();
    return lines;
}

struct TextBlock {
    QStringList lines;
    double scale = 1;
    bool whole = true;
};

TextBlock layOutBlock(const QString& text, const QFont& font, const QSizeF& box, bool wraps, double scale)
{
    // The painter is scaled when the lines are drawn, so the box is measured in unscaled units:
    // 100 wide at scale 0.8 has room for 125.
    const double width = box.width() / scale;
    if (!wraps) {
        const auto line = QString(text).replace('\n', ' ');
        const auto shown = truncated(line, font, width);
        return {{shown}, scale, shown == line};
    }

    auto lines = wrappedLines(text, font, width);
    // The extra 1 forgives a box a fraction too low. At 13 pixels a line takes 16.12, so two need
    // 32.24, and a height of 32 still holds both. At least one line is kept, however low the box.
    const auto room = std::max<qsizetype>(1, qsizetype((box.height() + 1) / scale / lineHeight(font)));
    if (lines.size() <= room)
        return {lines, scale, true};
    // Everything left over is joined to the last visible line. The added ellipsis shows the cut
    // even where that joined line would fit.
    lines[room - 1] = truncated(lines.mid(room - 1).join(' ') + "…", font, width);
    return {lines.first(room), scale, false};
}

} // namespace

QRectF flipped(const QRectF& rect, double surfaceHeight)
{
    return {rect.x(), surfaceHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

QPointF flipped(const QPointF& point, double surfaceHeight)
{
    return {point.x(), surfaceHeight - point.y()};
}

QRectF fitted(const QSizeF& content, const QRectF& box)
{
    QRectF result({}, content.scaled(box.size(), Qt::KeepAspectRatio));
    // 200 by 100 in a box of 50 by 50 becomes 50 by 25, with 12.5 free above and below.
    result.moveCenter(box.center());
    return result;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void strokeRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width)
{
    const double half = width / 2;
    // The path runs through the middle of the line, so its radius is smaller by half the width.
    // Radius 8 and width 2 give a path of 7, whose outer edge is again 8.
    const double inner = std::max(0.0, radius - half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), inner, inner);
    painter.restore();
}

double textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double textHeight(const QString& text, const QFont& font, double width)
{
    return text.isEmpty() ? 0 : double(wrappedLines(text, font, width).size()) * lineHeight(font);
}

QString truncated(const QString& text, const QFont& font, double width)
{
    return textWidth(text, font) <= width ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

void drawText(QPainter& painter, const QString& text, const QPointF& origin, const QFont& font, const QColor& color,
              Qt::Alignment alignment)
{
    const double share = alignment & Qt::AlignRight ? 1 : alignment & Qt::AlignHCenter ? 0.5 : 0;
    const double shift = share > 0 ? textWidth(text, font) * share : 0;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(origin - QPointF(shift, 0), text);
    painter.restore();
}

bool drawTextBox(QPainter& painter, const QString& text, const QRectF& box, const QFont& font, const QColor& color,
                 const TextBoxOptions& options)
{
    auto block = layOutBlock(text, font, box.size(), options.wraps, 1);
    // Goes down in steps of 0.02. The 1e-6 absorbs rounding, so that a limit of 0.8 is itself
    // tried. If no scale fits, the last block stays, cut with an ellipsis.
    while (!block.whole && block.scale - shrinkStep >= options.smallestScale - 1e-6)
        block = layOutBlock(text, font, box.size(), options.wraps, block.scale - shrinkStep);

    const auto alignment = options.alignment;
    const double step = lineHeight(font) * block.scale;
    // Negative when a single line is taller than the box; centred text then overhangs equally
    // above and below.
    const double spare = box.height() - step * double(block.lines.size());
    const double top = alignment & Qt::AlignVCenter ? spare / 2 : alignment & Qt::AlignBottom ? spare : 0;
    const double x = alignment & Qt::AlignRight     ? box.right()
                     : alignment & Qt::AlignHCenter ? box.center().x()
                                                    : box.x();

    // Capitals sit in the middle of their line, whichever font a fallback glyph comes from.
    double baseline = box.y() + top + (step + QFontMetricsF(font).capHeight() * block.scale) / 2;
    for (const auto& line : block.lines) {
        painter.save();
        // Only the drawn position is rounded. `baseline` keeps its fraction, so rounding errors
        // don't add up from line to line.
        painter.translate(x, std::round(baseline));
        painter.scale(block.scale, block.scale);
        drawText(painter, line, {}, font, color, alignment);
        painter.restore();
        baseline += step;
    }
    return block.whole;
}

} // namespace sollerin::ui
