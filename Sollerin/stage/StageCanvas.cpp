/*
 * Draws one picture through a painter that stays open on the canvas's own image from construction
 * to `finish`. The constructor lays down the background and sets a scale, after which the drawing
 * calls work in layout units and paint over what is already there. Calls that set a pen or brush
 * leave it set, which matters to code that draws through `painter()`.
 */
#include "Sollerin/stage/StageCanvas.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"

#include <QTextLayout>

namespace sollerin {

QFont StageCanvas::Type::font() const
{
    auto font = ui::font(size, weight);
    if (kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

QStringList StageCanvas::wrap(const QString& text, const QFont& font, double width)
{
    // Breaks at word boundaries, and inside a word only when it does not fit on a line.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);

    QStringList lines;
    layout.beginLayout();
    for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set first, since it decides how many characters the line takes.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

StageCanvas::StageCanvas(int height, const Background& background)
    : image_(height * 16 / 9, height, QImage::Format_RGB32)
{
    image_.fill(background.color);
    painter_.begin(&image_);
    painter_.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // At a height of 1080, `pixel()` is 2/3, so the scale is 1.5 and 1280 units cover 1920 pixels.
    painter_.scale(1 / pixel(), 1 / pixel());

    QRadialGradient glow(background.glowCentre, background.glowRadius);
    glow.setStops({{0, background.glow}, {1, ui::withAlpha(background.color, 0)}});
    painter_.fillRect(QRectF(0, 0, 1280, 720), glow);
}

void StageCanvas::text(const QString& text, const QRectF& box, const Type& type, Qt::Alignment alignment)
{
    const auto font = type.font();
    const QFontMetricsF metrics(font);
    // The baseline lies below the middle by half of ascent minus descent: with 30 and 10 it is 10
    // lower, so the text reaches 20 either way.
    const QPointF origin(alignment == Qt::AlignLeft ? box.left() : box.center().x(),
                         box.center().y() + (metrics.ascent() - metrics.descent()) / 2);
    ui::drawText(painter_, text, origin, font, type.color, alignment);
}

void StageCanvas::symbol(const QString& name, const QRectF& box, const QColor& color)
{
    ui::drawSymbol(painter_, name, box, color);
}

void StageCanvas::line(QPointF from, QPointF to, double width, const QColor& color)
{
    painter_.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter_.drawLine(from, to);
}

void StageCanvas::card(const QRectF& box, double radius, const QColor& fill, const QPen& border)
{
    painter_.setPen(border);
    painter_.setBrush(fill);
    painter_.drawRoundedRect(box, radius, radius);
}

void StageCanvas::disc(QPointF centre, double radius, const QBrush& fill, const QPen& border)
{
    painter_.setPen(border);
    painter_.setBrush(fill);
    painter_.drawEllipse(centre, radius, radius);
}

QImage StageCanvas::finish()
{
    // The painter must let go of the image before it is handed out; nothing can be drawn
    // afterwards.
    painter_.end();
    return image_;
}

} // namespace sollerin
