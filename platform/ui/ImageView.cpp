/*
 * Draws either a tinted symbol or a picture, fitted and centred in the view. Each setter for one
 * clears the other, so `draw` has a single thing to show, and asks for a repaint.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"

#include <QPainter>

namespace sollerin::ui {

ImageView::ImageView(const QString& symbol, const QColor& tint, int fontSize, Weight weight)
    : symbol_(symbol)
    , fontSize_(fontSize)
    , weight_(weight)
    , tint_(tint)
{
}

void ImageView::setImage(const QImage& image)
{
    image_ = image;
    symbol_.clear();
    update();
}

void ImageView::setSymbol(const QString& name, int fontSize, Weight weight)
{
    image_ = {};
    symbol_ = name;
    fontSize_ = fontSize;
    weight_ = weight;
    update();
}

void ImageView::setTint(const QColor& tint)
{
    tint_ = tint;
    update();
}

void ImageView::draw(QPainter& painter)
{
    if (!symbol_.isEmpty()) {
        auto box = bounds();
        if (fontSize_ > 0) {
            // The font size sets the symbol's side, but never beyond the frame.
            box.setSize(box.size().boundedTo({symbolSide(fontSize_), symbolSide(fontSize_)}));
            box.moveCenter(bounds().center());
        }
        drawSymbol(painter, symbol_, box, tint_, weight_);
    }
    if (image_.isNull())
        return;

    // The painter's own filter drops detail when it shrinks a picture to less than half.
    const auto target = fitted(image_.size(), bounds());
    // The size in real screen pixels, at least 1 by 1 so that scaling never yields an empty image.
    // With 200 pixels to fill, a picture 1000 wide is scaled first, one 400 wide is not.
    const auto pixels = (target.size() * scaleOf(this) * devicePixelRatioF()).toSize().expandedTo({1, 1});
    const bool muchLarger = image_.width() > 2 * pixels.width();
    auto shown = muchLarger ? image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image_;
    // One image pixel must equal one brush unit for the transform below.
    shown.setDevicePixelRatio(1);

    // Painting the picture as a brush lets the rounded rectangle cut its corners.
    QBrush brush(shown);
    brush.setTransform(QTransform::fromTranslate(target.x(), target.y())
                           .scale(target.width() / shown.width(), target.height() / shown.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(target, radius(), radius());
}

} // namespace sollerin::ui
