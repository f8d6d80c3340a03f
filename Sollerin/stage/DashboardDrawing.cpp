/*
 * Paints the private dashboard image: a header, one card per panel and a pointer on top. dashboard
 * checks the workspace before it draws anything, then passes one canvas through the drawing
 * functions, where later strokes cover earlier ones. drawPanel picks the content by the panel's
 * name, and nearly all free text ends in preview, which fits it to its row. Coordinates are in a
 * fixed space of 1280 by 720, and the canvas's pixel() gives the size of one output pixel in it.
 */
#include "Sollerin/stage/PrivateScreenRenderer.h"

#include "Sollerin/stage/StageCanvas.h"
#include "platform/core/Text.h"
#include "platform/ui/Drawing.h"

#include <QPainterPath>

namespace sollerin::PrivateScreenRenderer {
namespace {

using ui::Weight;
using Canvas = StageCanvas;

constexpr QColor lavender{0xE6, 0xBC, 0xF5};
// Caps the text before it is wrapped, so a very long entry does not cost a full layout for a few
// visible lines.
constexpr int maxPreviewGraphemes = 1024;

// The defaults suit a bulleted list of four rows; queue overrides the rows and their height, and
// numbered lists show an index in place of the dot.
struct ListLook {
    QColor color;
    bool numbered = false;
    qsizetype rows = 4;
    double rowHeight = 36;
};

// As much of the text as the lines hold, each the size of `row`.
void preview(Canvas& canvas, const QString& text, QRectF row, int size, const QColor& color, qsizetype maxLines = 1)
{
    auto flowing = text.isEmpty() ? QString("—") : prefixGraphemes(text, maxPreviewGraphemes);
    // Line breaks and tabs become spaces too, so line ends come from the wrapping alone.
    std::ranges::replace_if(
        flowing, [](QChar character) { return character.isSpace(); }, QChar(' '));

    const Canvas::Type type{size, Weight::medium, color};
    const double width = row.width() - 4;
    const auto lines = Canvas::wrap(flowing, type.font(), width);
    for (qsizetype index = 0; index < std::min(lines.size(), maxLines); ++index) {
        const bool last = index == maxLines - 1;
        canvas.text(last ? ui::truncated(lines.mid(index).join(QString()), type.font(), width) : lines[index], row,
                    type);
        // row is a copy, so moving it down leaves the caller's rectangle alone.
        row.translate(0, row.height());
    }
}

void drawHeader(Canvas& canvas, const QString& tool)
{
    canvas.text("Sollerin™", {37, 23, 215, 42}, {24, Weight::bold, Canvas::ivory});
    canvas.card({272, 24, 167, 40}, 20, 0x563967);
    canvas.symbol("lock.fill", {287, 35, 18, 18}, lavender);
    canvas.text("Private · Peek", {315, 26, 125, 36}, {16, Weight::semibold, Canvas::ivory});
    canvas.text("AI workspace", {467, 26, 173, 36}, {18, Weight::medium, lavender});
    canvas.text("TOOL", {913, 29, 60, 30}, {13, Weight::bold, lavender, 1.3});
    preview(canvas, tool, {982, 28, 257, 32}, 17, Canvas::ivory);
}

void drawStage(Canvas& canvas, const QRectF& frame, const QImage& stage)
{
    // 560 by 315 is 16:9, the same shape that dashboard demands of the stage image, so ignoring
    // the aspect ratio below causes no distortion.
    const QRectF area(frame.x() + 16, frame.y() + 44, 560, 315);
    // Scaled to output pixels, not canvas units, to keep the detail. At a pixel() of 0.5 the
    // picture becomes 1120 by 630.
    QBrush picture(
        stage.scaled((area.size() / canvas.pixel()).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Brings the picture back to canvas units and moves its origin to the area, as a brush would
    // otherwise start at the canvas's corner. Filling a path with it gives the rounded corners.
    picture.setTransform(QTransform::fromTranslate(area.x(), area.y()).scale(canvas.pixel(), canvas.pixel()));
    QPainterPath outline;
    outline.addRoundedRect(area, 12, 12);
    canvas.painter().fillPath(outline, picture);
}

void drawList(Canvas& canvas, const QRectF& frame, const QStringList& entries, const ListLook& look)
{
    const double x = frame.x();
    // Counts what the rows leave out: seven entries with four rows show "+3".
    if (entries.size() > look.rows)
        canvas.text("+" + QString::number(entries.size() - look.rows), {frame.right() - 78, frame.y() + 7, 70, 30},
                    {15, Weight::semibold, Canvas::amber}, Qt::AlignHCenter);
    // Empty text makes preview draw a dash, so an empty list still shows something.
    if (entries.isEmpty())
        preview(canvas, {}, {x + 20, frame.y() + 48, frame.width() - 44, look.rowHeight}, 18, Canvas::mist);

    for (int row = 0; row < std::min(entries.size(), look.rows); ++row) {
        // Rows start 46 below the frame's top. With the default height of 36, the third row begins
        // at 46 + 72 = 118.
        const double top = frame.y() + 46 + look.rowHeight * row;
        const double indent = look.numbered ? 57 : 44;
        if (row > 0)
            canvas.line({x + 20, top}, {frame.right() - 20, top}, 1, 0x4D3D55);
        if (look.numbered)
            canvas.text(QString::asprintf("%02d", row + 1), {x + 19, top, 27, look.rowHeight},
                        {16, Weight::semibold, look.color});
        else
            canvas.disc({x + 26, top + look.rowHeight / 2}, 4, look.color);
        preview(canvas, entries[row], {x + indent, top, frame.width() - indent - 19, look.rowHeight}, 17,
                Canvas::ivory);
    }
}

void drawPanel(Canvas& canvas, const Panel& panel, const Workspace& workspace)
{
    const QString name = panel.name;
    const QRectF frame = panel.frame;
    // The focused panel differs in accent, fill and border; with an empty focus no named panel
    // stands out.
    const bool focused = name == workspace.focus;
    const QColor accent = focused ? Canvas::mint : lavender;
    canvas.card(frame, 21, focused ? 0x302939 : 0x312438, focused ? QPen(Canvas::mint, 3) : QPen(QColor(0x503E59), 1));
    canvas.symbol(panel.symbol, {frame.x() + 19, frame.y() + 13, 21, 20}, accent);
    canvas.text(name == "stage" ? "STAGE PREVIEW" : name.toUpper(),
                {frame.x() + 51, frame.y() + 9, frame.width() - 119, 28}, {14, Weight::bold, accent, 1.4});

    // A panel with a name not listed here falls through to the transcript.
    if (name == "stage")
        drawStage(canvas, frame, workspace.stage);
    else if (name == "notes")
        preview(canvas, workspace.notes, {frame.x() + 21, frame.y() + 50, frame.width() - 42, 25}, 18, Canvas::ivory,
                6);
    else if (name == "signals")
        drawList(canvas, frame, workspace.signalLines, {Canvas::mint});
    else if (name == "queue")
        drawList(canvas, frame, workspace.queue,
                 {.color = Canvas::amber, .numbered = true, .rows = 2, .rowHeight = 38});
    else if (name == "results")
        drawList(canvas, frame, workspace.results, {.color = lavender, .numbered = true});
    else
        drawList(canvas, frame, workspace.transcript, {lavender});
}

void drawPointer(Canvas& canvas, QPoint tip)
{
    // Near the right and bottom edges the arrow turns round to stay inside.
    const auto placement =
        QTransform::fromTranslate(tip.x(), tip.y()).scale(tip.x() > 1250 ? -1 : 1, tip.y() > 680 ? -1 : 1);
    // The tip is the origin, and the shape reaches 27 to the right and 34 down. At x = 1250 it
    // ends at 1277, still inside 1280; at x = 1260 it is mirrored and reaches back to 1233.
    const auto arrow = placement.map(QPolygonF({{0, 0}, {4, 29}, {11, 22}, {17, 34}, {23, 31}, {17, 19}, {27, 19}}));
    const auto outline = [&](const QPolygonF& shape, const QColor& color, double width, const QBrush& fill = {}) {
        canvas.painter().setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        canvas.painter().setBrush(fill);
        canvas.painter().drawPolygon(shape);
    };

    // Four faint strokes, widest first, overlap into a soft shadow that is darkest next to the
    // arrow. Offset and spread scale with pixel(), so they keep their size in output pixels.
    for (const double spread : {8, 6, 4, 2})
        outline(arrow.translated(QPointF(1, 2) * canvas.pixel()), ui::withAlpha(Qt::black, 0.14),
                4 + spread * canvas.pixel());
    outline(arrow, 0x170F1D, 4, Canvas::amber);
    // Drawn without a fill, so this thin line lies on the dark border and leaves the amber
    // visible.
    outline(arrow, Canvas::ivory, 1.3);
}

} // namespace

QImage dashboard(const Workspace& workspace, int height)
{
    const auto& stage = workspace.stage;
    // An empty focus is accepted; any other must name one of the panels.
    const bool focusKnown = workspace.focus.isEmpty() || std::ranges::any_of(panels, [&](const Panel& panel) {
                                return workspace.focus == panel.name;
                            });
    // The rectangle is one larger each way so that a cursor at exactly 1280 or 720 is accepted.
    // The shape test uses whole numbers: 1920 × 9 equals 1080 × 16. A failed check gives a null
    // image.
    if (!QRect(0, 0, 1281, 721).contains(workspace.cursor) || !focusKnown || stage.isNull() ||
        stage.width() * 9 != stage.height() * 16 || !Canvas::supports(height))
        return {};

    Canvas canvas(height, {0x1B1525, 0x462B4E, {165, 36}, 950});
    drawHeader(canvas, workspace.tool);
    for (const auto& panel : panels)
        drawPanel(canvas, panel, workspace);
    drawPointer(canvas, workspace.cursor);
    return canvas.finish();
}

} // namespace sollerin::PrivateScreenRenderer
