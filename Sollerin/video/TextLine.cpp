/*
 * Measures, wraps and draws single lines of text. Measuring and drawing take their font from the
 * same per-thread cache, so a line's stored width agrees with what is painted. `wrap` cuts a text
 * into lines, and `coveredLength` tells how much of it they hold, which shows whether something
 * was left out.
 */
#include "Sollerin/video/TextLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <map>

namespace sollerin {
namespace {

// A font's glyph engine belongs to the thread that used it, so each thread keeps fonts of its own.
const QFont& overlayFont(int size, TextLine::Face face)
{
    thread_local std::map<std::pair<int, TextLine::Face>, QFont> fonts;
    // A new entry starts as a default font and is set up just once per thread, size and face.
    const auto [entry, isNew] = fonts.try_emplace({size, face});
    QFont& font = entry->second;
    if (isNew) {
        font = QFont(face == TextLine::Face::emoji ? "Noto Color Emoji" : "Inter");
        font.setPixelSize(size);
        font.setWeight(face == TextLine::Face::bold     ? QFont::Bold
                       : face == TextLine::Face::medium ? QFont::Medium
                                                        : QFont::Normal);
        // The frame is scaled and compressed on its way to the meeting, so nothing is tuned to a screen's pixels.
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
    }
    return font;
}

} // namespace

// The width leaves out surrounding spaces, such as the one that wrapping leaves at a line's end,
// though the text keeps them. `width_` must be declared last, since `font()` reads the size and
// the face.
TextLine::TextLine(QString text, int size, Face face, QColor color)
    : text_(std::move(text))
    , size_(size)
    , face_(face)
    , color_(color)
    , width_(QFontMetricsF(font()).horizontalAdvance(text_.trimmed()))
{
}

std::vector<TextLine> TextLine::wrap(const QString& text, int size, double limit, Breaks breaks, std::size_t maxLines)
{
    QTextLayout layout(text, overlayFont(size, Face::medium));
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(breaks == Breaks::anywhere ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);

    std::vector<TextLine> lines;
    layout.beginLayout();
    while (lines.size() < maxLines && coveredLength(lines) < text.size()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(limit);
        // A word wider than the limit would stick out of its line, so it and all text after it are
        // left out.
        if (breaks == Breaks::betweenWords && line.naturalTextWidth() > limit)
            break;
        lines.emplace_back(text.mid(line.textStart(), line.textLength()), size, Face::medium);
    }
    layout.endLayout();
    return lines;
}

const QFont& TextLine::font() const
{
    return overlayFont(size_, face_);
}

QRectF TextLine::glyphBounds() const
{
    return QFontMetricsF(font()).tightBoundingRect(text_);
}

double TextLine::baselineBelowMiddle() const
{
    const QFontMetricsF metrics(font());
    // With an ascent of 20 and a descent of 6, the baseline goes 7 below the middle.
    return (metrics.ascent() - metrics.descent()) / 2;
}

TextLine TextLine::truncated(double limit) const
{
    return {QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, limit), size_, face_, color_};
}

void TextLine::draw(QPainter& painter, const QPointF& baseline) const
{
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(baseline, text_);
}

void TextLine::drawSqueezed(QPainter& painter, const QPointF& baseline, double limit) const
{
    painter.save();
    painter.translate(baseline);
    // Scales from the start of the baseline and leaves the height alone: a width of 200.4 at a
    // limit of 100.5 gives 100.5 / 201 = 0.5. The first test keeps an empty line from dividing by
    // zero.
    if (width_ >= 1 && std::ceil(width_) > limit)
        painter.scale(limit / std::ceil(width_), 1);
    draw(painter, {});
    painter.restore();
}

double widest(const std::vector<TextLine>& lines)
{
    double width = 0;
    for (const TextLine& line : lines)
        width = std::max(width, line.width());
    return std::ceil(width);
}

qsizetype coveredLength(const std::vector<TextLine>& lines)
{
    qsizetype length = 0;
    for (const TextLine& line : lines)
        length += line.text().size();
    return length;
}

} // namespace sollerin
