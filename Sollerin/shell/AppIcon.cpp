/*
 * Renders the application's icon from its SVG resource, and tiles that carry a symbol, as square
 * images on a transparent ground. Both kinds of icon go through one last step that can add the
 * badge, so it sits in the same place on either.
 */
#include "Sollerin/shell/AppIcon.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"

#include <QPainter>
#include <QSvgRenderer>

namespace sollerin {
namespace {

constexpr int iconPixels = 128;

QImage blankImage(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are undefined until they are filled.
    image.fill(Qt::transparent);
    return image;
}

QIcon finished(QImage image, IconOptions options)
{
    if (options.badge) {
        // Flush with the top right corner, as 60 + 68 = 128, the value of iconPixels. The radius
        // of 34 is half the side, which makes a circle.
        const QRectF dot(60, 0, 68, 68);
        QPainter painter(&image);
        ui::fillRounded(painter, dot, 34, {212, 36, 68});
        ui::drawTextBox(painter, "1", dot, ui::font(50, ui::Weight::bold), ui::color::white,
                        {.alignment = Qt::AlignCenter});
    }
    return QPixmap::fromImage(image);
}

} // namespace

QImage appIconImage(int pixels)
{
    auto image = blankImage(pixels);
    QPainter painter(&image);
    QSvgRenderer(Bundle::main().resource("icon/sollerin.svg")).render(&painter);
    painter.end();
    return image;
}

QIcon appIcon(IconOptions options)
{
    return finished(appIconImage(iconPixels), options);
}

QIcon tileIcon(const QString& symbol, IconOptions options)
{
    auto image = blankImage(iconPixels);
    QPainter painter(&image);
    ui::fillRounded(painter, image.rect(), 30, ui::color::accent);
    ui::drawSymbol(painter, symbol, QRectF(image.rect()).adjusted(16, 16, -16, -16), ui::color::white,
                   ui::Weight::bold);
    painter.end();
    return finished(image, options);
}

} // namespace sollerin
