/*
 * Paints what lies over the avatar, in the frame's own coordinates: first the identity panel, then
 * the name plate, the badge and the notice, so later ones cover earlier ones. The identity panel
 * is drawn whatever the options say. The painter's state is saved around it all and restored at
 * the end.
 */
#include "Sollerin/video/Overlays.h"

#include "Sollerin/video/Panel.h"

#include <QPainterPath>

namespace sollerin {
namespace {

void drawProductTitle(QPainter& painter, BrandSize size)
{
    static const TextLine title("Sollerin™", 24, TextLine::Face::medium);
    static const TextLine largeTitle("Sollerin™", 35, TextLine::Face::bold);
    const bool large = size == BrandSize::large;
    // The large mark is scaled about its origin and then moved: 56 × 1.16 is about 65, so it spans
    // columns 43.5 to 108.5 and ends before the title at 121.
    const QTransform place = large ? QTransform(1.16, 0, 0, 1.16, 43.52, 32.52) : QTransform::fromTranslate(43, 42);
    painter.fillPath(place.map(productMark()), QColor(255, 249, 242));
    if (large)
        largeTitle.draw(painter, {121, 59});
    else
        title.draw(painter, {111, 60});
}

// No brand and no setting removes the line that says that this participant is an AI.
void drawIdentity(QPainter& painter, BrandSize size, const Brand* customBrand)
{
    static const TextLine disclosure("AI assistant", 26, TextLine::Face::bold);
    const bool large = size == BrandSize::large;
    drawPanel(painter, large ? QRectF(28, 18, 397, 94) : QRectF(28, 28, 305, 84), large ? 18 : 16,
              QColor(49, 19, 47, 245));
    if (customBrand)
        customBrand->draw(painter, size);
    else
        drawProductTitle(painter, size);
    disclosure.draw(painter, {large ? 121.0 : 111.0, 93});
}

void drawNamePlate(QPainter& painter, const TextLine& name)
{
    // A name 100.2 wide gets a plate of 101 + 34 = 135; from 324 on, the plate stays at 358.
    const QRectF box(28, 120, std::min(std::ceil(name.width()), 324.0) + 34, 52);
    painter.save();
    drawPanel(painter, box, 13, QColor::fromRgbF(0.025F, 0.12F, 0.15F, 0.88F));
    // Cuts a longer name at the plate's edge. Without the `restore` below, the clip would also cut
    // the badge and the notice.
    painter.setClipRect(box, Qt::IntersectClip);
    name.draw(painter, box.bottomLeft() + QPointF(17, -16));
    painter.restore();
}

} // namespace

// A speech bubble with a voice's three bars cut out of it.
const QPainterPath& productMark()
{
    thread_local const QPainterPath mark = [] {
        QPainterPath path({20, 2});
        path.lineTo(36, 2);
        path.arcTo({18, 2, 36, 36}, 90, -90);
        path.lineTo(54, 28);
        path.arcTo({18, 10, 36, 36}, 0, -90);
        path.lineTo(22, 46);
        path.lineTo(9, 55);
        path.quadTo(7, 56, 7.4, 53.5);
        path.lineTo(8.6, 42);
        path.quadTo(2, 36.5, 2, 28);
        path.lineTo(2, 20);
        path.arcTo({2, 2, 36, 36}, 180, -90);
        // A path fills by the odd-even rule unless told otherwise, so shapes inside the bubble
        // become holes. The first bar spans columns 14 to 20 and rows 17 to 31.
        for (const auto& [middle, height] : {std::pair{17, 14}, {28, 26}, {39, 18}})
            path.addRoundedRect(QRectF(middle - 3, 24 - height / 2, 6, height), 3, 3);
        return path;
    }();
    return mark;
}

std::optional<BadgePlacement> drawOverlays(QPainter& painter, const Overlays& overlays,
                                           std::optional<QByteArrayView> frame)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    drawIdentity(painter, overlays.brandSize, overlays.customBrand.get());
    if (overlays.name)
        drawNamePlate(painter, *overlays.name);
    const auto placement = drawBadge(painter, overlays, frame);
    if (overlays.notice)
        overlays.notice->draw(painter);
    painter.restore();
    return placement;
}

} // namespace sollerin
