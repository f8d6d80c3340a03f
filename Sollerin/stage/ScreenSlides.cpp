/*
 * Paints the two fixed pictures of the presentation screen. Both go through draw(), which lays out
 * a title, a subtitle and a row of bars from a Design; test() then adds corner marks on top.
 * Heights in draw() are counted from the bottom edge and turned over for Qt, which counts from the
 * top.
 */
#include "Sollerin/stage/ScreenSlides.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace sollerin::ScreenSlides {
namespace {

constexpr int width = 1920;
constexpr int height = 1080;

struct Design {
    QColor background;
    QColor accent;
    QColor titleColor;
    QString title;
    QString subtitle;
};

QImage draw(const Design& design)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(design.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // `bottom` is the distance from the lower edge, so the title's 477 becomes y = 603 less the
    // font's descent.
    const auto centred = [&](const QString& text, double bottom, const QFont& font, const QColor& color) {
        ui::drawText(painter, text, {width / 2.0, height - bottom - QFontMetricsF(font).descent()}, font, color,
                     Qt::AlignHCenter);
    };
    centred(design.title, 477, ui::font(92, ui::Weight::bold), design.titleColor);
    centred(design.subtitle, 392, ui::font(42, ui::Weight::medium), design.accent);
    // Five bars 16 wide at steps of 23 run from 906 to 1014, centred on 960, the middle of the
    // picture.
    for (double x = 906; const double bar : {32, 58, 90, 58, 32}) {
        ui::fillRounded(painter, ui::flipped(QRectF(x, 690 - bar / 2, 16, bar), height), 8, design.accent);
        x += 23;
    }
    return image;
}

} // namespace

QImage slate()
{
    return draw({ui::color::ink, {117, 223, 204}, Qt::white, "Sollerin™", "Presentation paused"});
}

QImage test()
{
    constexpr int inset = 64;
    constexpr int arm = 68;
    auto image =
        draw({{237, 246, 241}, ui::color::accent, ui::color::ink, "Screen check", "Can you see all four corners?"});
    QPainter painter(&image);
    painter.setPen(QPen(ui::color::accent, 9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // Draws an L in each corner, its arms pointing inwards: at the upper left from (132, 64)
    // through (64, 64) to (64, 132).
    for (const int x : {inset, width - inset}) {
        for (const int y : {inset, height - inset})
            painter.drawPolyline(
                QPolygon({{x == inset ? x + arm : x - arm, y}, {x, y}, {x, y == inset ? y + arm : y - arm}}));
    }
    painter.end();
    return image;
}

} // namespace sollerin::ScreenSlides
