/*
 * Draws line icons from a constant table of SVG path data, in the colour and stroke weight the
 * caller asks for. A lookup by name picks the row, `document` wraps its paths in a small SVG text,
 * and a `QSvgRenderer` made for that one call paints the text into the box. `symbolImage` takes
 * the same route on a transparent image of its own. The table is the only state the calls share
 * and it never changes, so there is nothing to set up first, but each draw parses its SVG again.
 */
#include "platform/ui/Symbols.h"

#include "platform/ui/Drawing.h"

#include <QPainter>
#include <QSvgRenderer>

namespace sollerin::ui {
namespace {

// Two SVG paths on a grid of 24 by 24: one is stroked with round ends, the other is filled as well.
struct Symbol {
    // Compared as a whole and with case, so "Lock" does not find "lock". The search takes the
    // first match: a second row with the same name would never be drawn.
    const char* name;
    // Goes unescaped into an attribute in single quotes, as does `filled`, so neither may hold an
    // apostrophe, `<` or `&`.
    const char* stroked;
    // The outline is stroked too, so the shape grows by half the stroke width on every side: 0.875
    // grid units at medium weight. Draw it that much smaller than it should look. Rows without
    // solid parts leave it out.
    const char* filled = "";
};

// clang-format off
constexpr Symbol symbols[] = {
    {"arrow.triangle.2.circlepath", "M4.2 10.5a8 8 0 0 1 14.5-3M19.8 13.5a8 8 0 0 1-14.5 3M19.3 3.5v4.5h-4.5M4.7 20.5v-4.5h4.5"},
    {"arrow.triangle.branch", "M12 21v-6c0-3-3-5.5-7.5-10.5M12 15c0-3 3-5.5 7.5-10.5M4 9v-5h5M20 9v-5h-5"},
    {"bubble.left", "M6 4h12a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-6.5l-4.5 4v-4h-1a3 3 0 0 1-3-3v-7a3 3 0 0 1 3-3z"},
    {"bubble.left.and.bubble.right", "M4.5 3.5h8.5a2.5 2.5 0 0 1 2.5 2.5v4.5a2.5 2.5 0 0 1-2.5 2.5h-4.5l-3.5 3v-3h-.5a2.5 2.5 0 0 1-2.5-2.5v-4.5a2.5 2.5 0 0 1 2.5-2.5zM18.5 8.5h1a2.5 2.5 0 0 1 2.5 2.5v4.5a2.5 2.5 0 0 1-2.5 2.5h-.5v3l-3.5-3h-3a2.5 2.5 0 0 1-2.4-1.9"},
    {"checkmark", "M5 12.5l4.8 5l9.2-11"},
    {"chevron.down", "M5 8.5l7 7l7-7"},
    {"chevron.right", "M8.5 4.5l7.5 7.5l-7.5 7.5"},
    {"circle.lefthalf.filled", "M12 3a9 9 0 0 1 0 18", "M12 3a9 9 0 0 0 0 18z"},
    {"clock", "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18M12 7v5.3l3.5 2"},
    {"creditcard", "M5 5h14a2.5 2.5 0 0 1 2.5 2.5v9a2.5 2.5 0 0 1-2.5 2.5h-14a2.5 2.5 0 0 1-2.5-2.5v-9a2.5 2.5 0 0 1 2.5-2.5zM2.5 9.8h19M6.5 15h3.5"},
    {"doc.text", "M7.5 2.5h6l5.5 5.5v11a2.5 2.5 0 0 1-2.5 2.5h-9a2.5 2.5 0 0 1-2.5-2.5v-14a2.5 2.5 0 0 1 2.5-2.5zM13 3v5.5h5.5M8.5 13h7M8.5 17h7"},
    {"doc.text.magnifyingglass", "M11 21.5h-4a2.5 2.5 0 0 1-2.5-2.5v-14a2.5 2.5 0 0 1 2.5-2.5h9a2.5 2.5 0 0 1 2.5 2.5v4.5M8 7h7M8 11h3.5M16 12.5a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0-7M18.6 18.6l2.9 2.9"},
    {"exclamationmark.bubble", "M6 4h12a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-6.5l-4.5 4v-4h-1a3 3 0 0 1-3-3v-7a3 3 0 0 1 3-3zM12 7.3v3.5M12 13.7v.1"},
    {"exclamationmark.triangle", "M10.3 4.5a2 2 0 0 1 3.4 0l7.5 13a2 2 0 0 1-1.7 3h-15a2 2 0 0 1-1.7-3zM12 9.5v4M12 17v.1"},
    {"face.smiling", "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18M9 9.3v1M15 9.3v1M8.2 14.3a4.6 4.6 0 0 0 7.6 0"},
    {"hand.raised", "M8 13.5v-8a1.5 1.5 0 0 1 3 0v5v-6.5a1.5 1.5 0 0 1 3 0v6.5v-5a1.5 1.5 0 0 1 3 0v5.5v-2.5a1.5 1.5 0 0 1 3 0v6.5a6.5 6.5 0 0 1-6.5 6.5c-3 0-4.7-1.2-6.2-3.5l-3.2-5a1.5 1.5 0 0 1 2.4-1.7z"},
    {"list.bullet", "M9 6h12M9 12h12M9 18h12", "M4 5.4a.6 .6 0 1 1 0 1.2a.6 .6 0 1 1 0-1.2M4 11.4a.6 .6 0 1 1 0 1.2a.6 .6 0 1 1 0-1.2M4 17.4a.6 .6 0 1 1 0 1.2a.6 .6 0 1 1 0-1.2"},
    {"list.number", "M11 6h10M11 12h10M11 18h10M3.5 5l1.7-1.2v6M3.2 15.3c.6-1.7 3.5-1.4 3.4 .4c0 1.3-2.3 2.4-3.4 4.3h3.7"},
    {"lock", "M7 10.5h10a2 2 0 0 1 2 2v6.5a2 2 0 0 1-2 2h-10a2 2 0 0 1-2-2v-6.5a2 2 0 0 1 2-2zM8 10.5v-3.5a4 4 0 0 1 8 0v3.5"},
    {"lock.fill", "M8 10.5v-3.5a4 4 0 0 1 8 0v3.5", "M7 10.5h10a2 2 0 0 1 2 2v6.5a2 2 0 0 1-2 2h-10a2 2 0 0 1-2-2v-6.5a2 2 0 0 1 2-2z"},
    {"lock.shield", "M12 2.5l8 3v6.5c0 4.5-3.3 7.6-8 9.5c-4.7-1.9-8-5-8-9.5v-6.5zM10.2 11.5v-2a1.8 1.8 0 0 1 3.6 0v2", "M9.6 11.8h4.8v3.2h-4.8z"},
    {"magnifyingglass", "M10.5 3.5a7 7 0 1 1 0 14a7 7 0 1 1 0-14M15.7 15.7l5 5"},
    {"metronome", "M9.8 3h4.4l4.8 18h-14zM6.2 16.5h11.6M12 16.5l7.5-10.5"},
    {"mic", "M9 5.5a3 3 0 0 1 6 0v6a3 3 0 0 1-6 0zM5.5 11a6.5 6.8 0 0 0 13 0M12 18v3.5M8.5 21.5h7"},
    {"mic.fill", "M5.5 11a6.5 6.8 0 0 0 13 0M12 18v3.5M8.5 21.5h7", "M9.3 5.5a2.7 2.7 0 0 1 5.4 0v6a2.7 2.7 0 0 1-5.4 0z"},
    {"mic.slash.fill", "M5.5 11a6.5 6.8 0 0 0 9 6.3M18.5 11a6.5 6.8 0 0 1-.5 2.6M12 18v3.5M8.5 21.5h7M3.5 3.5l17 17", "M9.4 5a2.7 2.7 0 0 1 5.3 .5v4.8zM9.3 12l2.2 2.2a2.7 2.7 0 0 1-2.2-2.2z"},
    {"note.text", "M6 4h12a3 3 0 0 1 3 3v10a3 3 0 0 1-3 3h-12a3 3 0 0 1-3-3v-10a3 3 0 0 1 3-3zM3 8.5h18M7 12.5h10M7 16h6"},
    {"person.badge.key", "M10 3.5a3.8 3.8 0 1 1 0 7.6a3.8 3.8 0 1 1 0-7.6M13 14.7c-5-1.6-10 1-10 5.8h11M18.5 11.5a2.3 2.3 0 1 1 0 4.6a2.3 2.3 0 1 1 0-4.6M18.5 16.2v5.5M18.5 19.8h2"},
    {"person.crop.circle", "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18M12 7a3 3 0 1 1 0 6a3 3 0 1 1 0-6M6.2 18.7c2.5-3.8 9.1-3.8 11.6 0"},
    {"person.crop.circle.badge.xmark", "M20.9 13a9 9 0 1 0-7.9 7.9M12 7a3 3 0 1 1 0 6a3 3 0 1 1 0-6M6.2 18.7c1.4-2.1 4.2-3.1 6.8-2.8M16.5 16.5l5 5M21.5 16.5l-5 5"},
    {"person.crop.square", "M6.5 3.5h11a3 3 0 0 1 3 3v11a3 3 0 0 1-3 3h-11a3 3 0 0 1-3-3v-11a3 3 0 0 1 3-3zM12 7a3 3 0 1 1 0 6a3 3 0 1 1 0-6M6.5 20.3c.8-5.6 10.2-5.6 11 0"},
    {"play.circle", "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18", "M10.3 9l4.9 3l-4.9 3z"},
    {"rectangle.inset.filled", "M5 4.5h14a2.5 2.5 0 0 1 2.5 2.5v10a2.5 2.5 0 0 1-2.5 2.5h-14a2.5 2.5 0 0 1-2.5-2.5v-10a2.5 2.5 0 0 1 2.5-2.5z", "M6.5 8.5h11v7h-11z"},
    {"rectangle.on.rectangle", "M9.5 8.5h10a2 2 0 0 1 2 2v7.5a2 2 0 0 1-2 2h-10a2 2 0 0 1-2-2v-7.5a2 2 0 0 1 2-2zM7.5 15.5h-3a2 2 0 0 1-2-2v-7.5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v2.5"},
    {"rectangle.stack", "M5.5 10h13a2 2 0 0 1 2 2v6.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2v-6.5a2 2 0 0 1 2-2zM5.5 6.7h13M7.5 3.5h9"},
    {"sidebar.left", "M5.5 4.5h13a3 3 0 0 1 3 3v9a3 3 0 0 1-3 3h-13a3 3 0 0 1-3-3v-9a3 3 0 0 1 3-3zM9.5 4.5v15M5.4 8.5h1.2M5.4 11.5h1.2"},
    {"slider.horizontal.3", "M3 6h10M17 6h4M3 12h3.5M10.5 12h10.5M3 18h9M16 18h5M15 4a2 2 0 1 1 0 4a2 2 0 1 1 0-4M8.5 10a2 2 0 1 1 0 4a2 2 0 1 1 0-4M14 16a2 2 0 1 1 0 4a2 2 0 1 1 0-4"},
    {"sparkles", "M10 6c.7 4.8 2.7 6.8 7.5 7.5c-4.8 .7-6.8 2.7-7.5 7.5c-.7-4.8-2.7-6.8-7.5-7.5c4.8-.7 6.8-2.7 7.5-7.5zM18.5 3v5M16 5.5h5"},
    {"speaker.wave.2", "M3 9.5h3.5l5-4.5v14l-5-4.5h-3.5zM15.2 9a4.5 4.5 0 0 1 0 6M18.3 6a9 9 0 0 1 0 12"},
    {"speedometer", "M5.3 19a9.2 9.2 0 1 1 13.4 0M12 13.5l4-5M6.5 13h.1M8.2 8.7h.1M12 7h.1M17.5 13h.1", "M12 12.7a.9 .9 0 1 1 0 1.8a.9 .9 0 1 1 0-1.8"},
    {"square.grid.2x2", "M5.5 4h3.5a1.5 1.5 0 0 1 1.5 1.5v3.5a1.5 1.5 0 0 1-1.5 1.5h-3.5a1.5 1.5 0 0 1-1.5-1.5v-3.5a1.5 1.5 0 0 1 1.5-1.5zM15.5 4h3.5a1.5 1.5 0 0 1 1.5 1.5v3.5a1.5 1.5 0 0 1-1.5 1.5h-3.5a1.5 1.5 0 0 1-1.5-1.5v-3.5a1.5 1.5 0 0 1 1.5-1.5zM5.5 14h3.5a1.5 1.5 0 0 1 1.5 1.5v3.5a1.5 1.5 0 0 1-1.5 1.5h-3.5a1.5 1.5 0 0 1-1.5-1.5v-3.5a1.5 1.5 0 0 1 1.5-1.5zM15.5 14h3.5a1.5 1.5 0 0 1 1.5 1.5v3.5a1.5 1.5 0 0 1-1.5 1.5h-3.5a1.5 1.5 0 0 1-1.5-1.5v-3.5a1.5 1.5 0 0 1 1.5-1.5z"},
    {"text.bubble", "M6 4h12a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-6.5l-4.5 4v-4h-1a3 3 0 0 1-3-3v-7a3 3 0 0 1 3-3zM7.5 8.7h9M7.5 12.3h6"},
    {"trash", "M4 6.5h16M9 6.5v-2a1.5 1.5 0 0 1 1.5-1.5h3a1.5 1.5 0 0 1 1.5 1.5v2M6 6.5l.9 12.6a2 2 0 0 0 2 1.9h6.2a2 2 0 0 0 2-1.9l.9-12.6M10 10.5v6.5M14 10.5v6.5"},
    {"video", "M5 6h8.5a2.5 2.5 0 0 1 2.5 2.5v7a2.5 2.5 0 0 1-2.5 2.5h-8.5a2.5 2.5 0 0 1-2.5-2.5v-7a2.5 2.5 0 0 1 2.5-2.5zM16 10.5l5.5-3.3v9.6l-5.5-3.3"},
    {"video.circle", "M12 2.5a9.5 9.5 0 1 1 0 19a9.5 9.5 0 1 1 0-19", "M7.5 9.7h5v4.6h-5zM14 12l2.6-1.7v3.4z"},
    {"waveform", "M3 10.5v3M6.6 7.5v9M10.2 3.5v17M13.8 8v8M17.4 5.5v13M21 10.5v3"},
    {"web.camera", "M12 2.5a7.5 7.5 0 1 1 0 15a7.5 7.5 0 1 1 0-15M12 7.2a2.8 2.8 0 1 1 0 5.6a2.8 2.8 0 1 1 0-5.6M12 17.5v4M7.5 21.5h9"},
    {"wind", "M3 8.5h8a2.6 2.6 0 1 0-2.4-3.6M3 12.3h15a3 3 0 1 0-2.8-4.2M3 16h10a2.6 2.6 0 1 1-2.4 3.6"},
    {"xmark", "M5.5 5.5l13 13M18.5 5.5l-13 13"},
};
// clang-format on

QByteArray document(const Symbol& symbol, const QColor& color, Weight weight)
{
    // In grid units, so the line gets thicker as the box grows. Regular (400) gives 1.5, medium
    // (500) 1.75, bold (700) 2.25 and heavy (800) 2.5.
    const double strokeWidth = 1.5 + (int(weight) - int(Weight::regular)) * 0.0025;
    // `color.name()` is "#rrggbb" without the alpha, which `drawSymbol` applies through the
    // painter instead. `QString::number` writes a decimal point in every locale, as SVG requires.
    // One `arg` call fills all the places in a single pass, so inserted text is not searched for
    // place markers again.
    return QString("<svg viewBox='0 0 24 24'><g stroke='%1' stroke-width='%2' stroke-linecap='round' "
                   "stroke-linejoin='round'><path fill='none' d='%3'/><path fill='%1' d='%4'/></g></svg>")
        .arg(color.name(), QString::number(strokeWidth), symbol.stroked, symbol.filled)
        .toUtf8();
}

} // namespace

// Finds the row, then renders its SVG with the painter's current transform and opacity. The
// painter comes back as it was, whether or not the name is known.
bool drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, Weight weight)
{
    // A linear search, so rows may stand in any order.
    const auto* symbol = std::ranges::find_if(symbols, [&](const Symbol& row) { return name == row.name; });
    if (symbol == std::end(symbols))
        return false;
    // Keeps the opacity set below from reaching what the caller draws next. An unknown name has
    // already returned, so every save has its restore.
    painter.save();
    // Multiplies instead of replacing: a colour with alpha 0.5 on a painter already at opacity 0.5
    // draws at 0.25.
    painter.setOpacity(painter.opacity() * color.alphaF());
    // The symbols have a square grid, so they need a square target: in a box of 40 by 20 the
    // symbol is 20 by 20. Passing `box` itself could stretch it.
    QSvgRenderer(document(*symbol, color, weight)).render(&painter, fitted({1, 1}, box));
    painter.restore();
    return true;
}

// Draws into a new image with `drawSymbol`, so both give the same shape. `pixels` counts real
// image pixels: the device pixel ratio stays 1, and a caller drawing for a dense screen has to ask
// for more of them.
QImage symbolImage(const QString& name, int pixels, const QColor& color, Weight weight)
{
    // Premultiplied alpha is the format Qt blends into fastest, and it keeps the soft edges of the
    // lines.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` holds uninitialised memory, so without this the background would be random.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool known = drawSymbol(painter, name, image.rect(), color, weight);
    // Ends painting before the image is copied into the result. Copying an image that still has an
    // active painter makes a full copy of its pixels.
    painter.end();
    // The blank image is dropped for an unknown name, so callers can test the result with
    // `isNull`.
    return known ? image : QImage();
}

double symbolSide(double fontSize)
{
    // Whole numbers keep the square on the pixel grid at scale 1. Size 13 gives 16.25 and so 16;
    // size 14 gives 17.5, and `std::round` takes halves up to 18.
    return std::round(fontSize * 1.25);
}

// Builds a new list on every call, in the order of the table.
QStringList symbolNames()
{
    QStringList names;
    for (const auto& symbol : symbols)
        names << symbol.name;
    return names;
}

} // namespace sollerin::ui
