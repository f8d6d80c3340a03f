/*
 * Draws a slide as a picture, or returns a null image if the slide breaks a rule or its text does
 * not fit. render() validates everything first, then paints the header, the dial with one arc per
 * item, the title and the item cards onto one canvas. The drawing helpers rely on that validation,
 * above all on there being at least one item. Text is measured as it is drawn, so a slide within
 * the length limits can still fail late.
 */
#include "Sollerin/stage/PrivateScreenRenderer.h"

#include "Sollerin/stage/StageCanvas.h"
#include "platform/core/Text.h"
#include "platform/core/Words.h"

#include <QtMath>

namespace sollerin::PrivateScreenRenderer {
namespace {

using ui::Weight;
using Canvas = StageCanvas;

constexpr int maxTitleGraphemes = 48;
constexpr int maxItemGraphemes = 76;
constexpr int maxItems = 4;

struct Tab {
    const char* id;
    const char* title;
    const char* symbol;
};
// The ids are the only section names that render() accepts.
constexpr Tab tabs[] = {{"overview", "Overview", "square.grid.2x2"},
                        {"agenda", "Agenda", "list.bullet"},
                        {"research", "Research", "magnifyingglass"}};

// One grapheme can carry any number of combining marks, so bytes are limited as well: a title may
// have 48 graphemes and 768 bytes. Blank text fails, and so do line breaks and tabs, which are
// control characters.
bool plain(const QString& text, int limit)
{
    const auto invisible = [](char32_t scalar) {
        // The two joiners stay, or emoji sequences and several scripts could not be written.
        return !isOneOf(scalar, U'\u200C', U'\u200D') &&
               isOneOf(QChar::category(scalar), QChar::Separator_Line, QChar::Separator_Paragraph, QChar::Other_Control,
                       QChar::Other_Surrogate, QChar::Other_Format);
    };
    return !text.trimmed().isEmpty() && utf8Count(text) <= 16 * limit && graphemeCount(text) <= limit &&
           std::ranges::none_of(scalars(text), invisible);
}

QString twoDigits(qsizetype number)
{
    return QString::asprintf("%02d", int(number));
}

// Draws the text at the first of the sizes at which all of it fits.
bool fit(Canvas& canvas, const QString& text, const QRectF& box, std::initializer_list<int> sizes, const QColor& color,
         Weight weight)
{
    // Sizes must run from large to small. In the title's box of 118, size 46 has lines of 58, so
    // two fit; three lines fit only from size 28 down, at 35 each.
    for (const int size : sizes) {
        const Canvas::Type type{size, weight, color};
        const QFontMetricsF metrics(type.font());
        const double lineHeight = std::ceil(1.25 * size);
        // wrap() gets 3 units less than the box as a margin. The test below still catches a single
        // word that is too wide and glyphs whose ink reaches beyond their advance.
        const auto lines = Canvas::wrap(text, type.font(), box.width() - 3);
        const auto fits = [&](const QString& line) {
            const auto ink = metrics.tightBoundingRect(line.trimmed());
            return metrics.horizontalAdvance(line.trimmed()) <= box.width() && ink.right() <= box.width() + 1 &&
                   ink.left() >= -4 && ink.height() <= lineHeight + 3;
        };
        if (lineHeight * lines.size() > box.height() || !std::ranges::all_of(lines, fits))
            continue;

        // Centres the block of lines vertically. Nothing is drawn until a size has passed, so a
        // failed fit leaves no trace.
        QRectF row(box.x(), box.center().y() - lineHeight * lines.size() / 2, box.width(), lineHeight);
        for (const auto& line : lines) {
            canvas.text(line, row, type);
            row.translate(0, lineHeight);
        }
        return true;
    }
    return false;
}

// `current` must be an element of `tabs` itself, not a copy, because the chosen tab is recognised
// by its address.
void drawHeader(Canvas& canvas, const Tab& current)
{
    canvas.text("Sollerin™", {40, 20, 211, 42}, {24, Weight::bold, Canvas::ivory});
    canvas.line({268, 30}, {268, 53}, 1, 0x46656B);
    canvas.text("AI presentation", {289, 20, 270, 42}, {19, Weight::semibold, Canvas::mint});
    canvas.line({36, 80}, {1244, 80}, 1, 0x315158);
    for (double x = 736; const auto& tab : tabs) {
        const bool chosen = &tab == &current;
        const QColor color = chosen ? Canvas::mint : Canvas::mist;
        canvas.symbol(tab.symbol, {x, 29, 25, 24}, color);
        canvas.text(tab.title, {x + 35, 23, 130, 36}, {19, chosen ? Weight::semibold : Weight::medium, color});
        if (chosen)
            canvas.line({x, 79}, {x + 125, 79}, 3, color);
        x += 169;
    }
}

constexpr QPointF dialCentre(277, 403);
// Clockwise, from the lower left over the top.
constexpr double dialStartDegrees = -221.4;
// Ends at 41.4 degrees. The middle is then -90, straight up, and a gap of 97.2 degrees stays open
// at the bottom.
constexpr double dialSweepDegrees = 262.8;

// y grows downwards, so rising angles run clockwise and -90 is the top.
QPointF onDial(double degrees, double radius)
{
    return dialCentre + radius * QPointF(std::cos(qDegreesToRadians(degrees)), std::sin(qDegreesToRadians(degrees)));
}

void drawDialFace(Canvas& canvas)
{
    constexpr double radius = 230;
    // The shadow holds its strength up to radius - blur and fades out at radius + blur. If pixel()
    // is 1, that is from 200 to 260. The face is painted over it, so only the rim shows.
    const double blur = 30 * canvas.pixel();
    const QPointF shadowCentre = dialCentre + QPointF(0, 10 * canvas.pixel());
    QRadialGradient shadow(shadowCentre, radius + blur);
    shadow.setStops(
        {{(radius - blur) / (radius + blur), ui::withAlpha(0x001215, 0.65)}, {1, ui::withAlpha(0x001215, 0)}});
    canvas.disc(shadowCentre, radius + blur, shadow);
    canvas.disc(dialCentre, radius, QColor(0x0B2229), QPen(QColor(0x395A60), 1.5));
    canvas.disc(dialCentre, 222, QColor(0x0C252D), QPen(QColor(0x16353D), 1));
    // 81 ticks make 80 steps, so both ends of the scale get one. Every eighth is long, 11 in all.
    for (int tick = 0; tick <= 80; ++tick) {
        const bool major = tick % 8 == 0;
        const double angle = dialStartDegrees + tick * dialSweepDegrees / 80;
        canvas.line(onDial(angle, major ? 188 : 195), onDial(angle, 201), major ? 2.4 : 1.6,
                    major ? 0x85A6A7 : 0x406169);
    }
}

void drawDial(Canvas& canvas, const Tab& tab, const Slide& slide)
{
    constexpr double gapDegrees = qRadiansToDegrees(0.052);
    // Four items get 65.7 degrees each. An empty list would divide by zero; render() rules it out.
    const double part = dialSweepDegrees / slide.items.size();
    drawDialFace(canvas);
    for (qsizetype item = 0; item < slide.items.size(); ++item) {
        // The round caps reach 6.5 units past each arc's end. At radius 174 the gap of 0.052
        // radians is about 9 units per side, which leaves some 5 units between neighbours.
        canvas.painter().setPen(
            QPen(item == slide.selected ? Canvas::mint : QColor(0x33515A), 13, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree, anticlockwise.
        canvas.painter().drawArc(QRectF(dialCentre - QPointF(174, 174), QSizeF(348, 348)),
                                 qRound(-16 * (dialStartDegrees + part * item + gapDegrees)),
                                 qRound(-16 * (part - 2 * gapDegrees)));
    }
    // The half step puts the marker over the middle of the selected arc: for the second of four,
    // -221.4 + 65.7 × 1.5 = -122.85 degrees.
    canvas.disc(onDial(dialStartDegrees + part * (slide.selected + 0.5), 215), 5, Canvas::amber);

    canvas.disc(dialCentre, 148, QColor(0x0D2830), QPen(QColor(0x274852), 1));
    canvas.symbol(tab.symbol, {256, 300, 42, 38}, Canvas::mint);
    canvas.text(twoDigits(slide.selected + 1), {146, 335, 262, 118}, {104, Weight::semibold, Canvas::ivory, -3},
                Qt::AlignHCenter);
    canvas.text("OF " + twoDigits(slide.items.size()), {201, 465, 152, 34}, {18, Weight::semibold, Canvas::mist, 2.4},
                Qt::AlignHCenter);
    canvas.text("IN FOCUS", {155, 565, 244, 27}, {15, Weight::bold, Canvas::mint, 2.3}, Qt::AlignHCenter);
}

bool drawItem(Canvas& canvas, const Slide& slide, qsizetype item)
{
    struct Look {
        QColor card;
        QColor border;
        QColor number;
        QColor separator;
        QColor text;
        Weight weight;
    };
    const Look look = item == slide.selected
                          ? Look{0xEDF8EC, 0xEDF8EC, 0x036A5D, 0xAACFC5, 0x072A30, Weight::semibold}
                          : Look{0x102B34, 0x22424C, Canvas::mint, 0x2F5059, Canvas::ivory, Weight::medium};
    // Four cards start at 249, 355, 461 and 567. Each missing one moves the rest down by 0.32 of a
    // step, about 34 units, so two cards begin near 317.
    const double top = 249 + 106 * (item + 0.32 * (maxItems - slide.items.size()));
    canvas.card({558, top, 677, 94}, 18, look.card, QPen(look.border, 1));
    canvas.text(twoDigits(item + 1), {572, top + 7, 65, 80}, {21, Weight::semibold, look.number}, Qt::AlignHCenter);
    canvas.line({645, top + 27}, {645, top + 67}, 1, look.separator);
    return fit(canvas, slide.items[item], {666, top + 8, 543, 78}, {25, 23, 21, 19, 17, 15}, look.text, look.weight);
}

} // namespace

QImage render(const Slide& slide, int height)
{
    const auto* tab = std::ranges::find_if(tabs, [&](const Tab& tab) { return slide.section == tab.id; });
    // The bounds on `selected` also exclude an empty list, as no index is below 0 items.
    const bool itemsValid =
        slide.items.size() <= maxItems && slide.selected >= 0 && slide.selected < slide.items.size() &&
        std::ranges::all_of(slide.items, [](const QString& item) { return plain(item, maxItemGraphemes); });
    if (tab == std::end(tabs) || !plain(slide.title, maxTitleGraphemes) || !itemsValid || !Canvas::supports(height))
        return {};

    Canvas canvas(height, {0x071920, 0x144347, {245, 164}, 930});
    drawHeader(canvas, *tab);
    drawDial(canvas, *tab, slide);
    if (!fit(canvas, slide.title, {562, 111, 668, 118}, {46, 41, 37, 32, 28, 24, 21, 18}, Canvas::ivory, Weight::bold))
        return {};
    // A card whose text does not fit even at size 15 discards the whole picture, so a slide is
    // never shown with text missing.
    for (qsizetype item = 0; item < slide.items.size(); ++item) {
        if (!drawItem(canvas, slide, item))
            return {};
    }
    return canvas.finish();
}

} // namespace sollerin::PrivateScreenRenderer
