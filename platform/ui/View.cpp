/*
 * Places widgets by frames in design points and turns these into whole Qt pixels. Each frame is
 * kept as a property on the widget, so plain Qt widgets can have one too; `setFrame` and
 * `setScale` store the new value and then run `layOut` down the tree. Scales multiply from a
 * widget up to its window, and painting applies the same product, so frames and drawing code never
 * deal with pixels.
 */
#include "platform/ui/View.h"

#include "platform/ui/Drawing.h"

#include <QBuffer>
#include <QPainter>
#include <QVariant>

namespace sollerin::ui {
namespace {

constexpr auto frameProperty = "designFrame";

QList<QWidget*> childrenOf(const QWidget* widget)
{
    return widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

void layOut(QWidget* widget)
{
    auto frame = frameOf(widget);
    if (const auto* parent = dynamic_cast<View*>(widget->parentWidget())) {
        // Qt measures from the top. A frame at y 20, 30 high, in a parent 200 high gets its top at
        // 200 - 20 - 30 = 150.
        if (parent->origin() == Origin::lowerLeft)
            frame = flipped(frame, parent->bounds().height());
        // The position uses the parent's scale and the size below the widget's own, so a view that
        // scales itself keeps its top left corner.
        const QPointF corner = frame.topLeft() * scaleOf(parent);
        widget->move(corner.toPoint());
    }
    widget->resize((frame.size() * scaleOf(widget)).toSize());

    for (auto* child : childrenOf(widget)) {
        // Children without a stored frame, such as the inner parts of Qt's own widgets, are left
        // alone.
        if (child->property(frameProperty).isValid())
            layOut(child);
    }
}

} // namespace

View::View(QSizeF size, Origin origin)
    : origin_(origin)
{
    setFrame(this, {{}, size});
}

void View::adopt(QWidget* child, const QRectF& frame)
{
    // Read before `setParent`, which hides the widget. A new widget also counts as hidden, so only
    // one hidden by an explicit call stays so.
    const bool hidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
    child->setParent(this);
    setFrame(child, frame);
    child->setHidden(hidden);
}

void View::removeAll()
{
    // The list is a copy, so removing children does not disturb the loop.
    for (auto* child : childrenOf(this))
        discard(child);
}

void View::setFill(const QColor& color, double radius)
{
    if (color == fill_ && radius == radius_)
        return;
    fill_ = color;
    radius_ = radius;
    update();
}

void View::setBorder(const QColor& color, double width)
{
    if (color == border_ && width == borderWidth_)
        return;
    border_ = color;
    borderWidth_ = width;
    update();
}

void View::setScale(double scale)
{
    scale_ = scale;
    layOut(this);
    update();
}

QRectF View::bounds() const
{
    return {{}, frameOf(this).size()};
}

void View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto area = beginDrawing(painter, this);
    if (fill_.alpha() > 0 && radius_ > 0)
        fillRounded(painter, area, radius_, fill_);
    else if (fill_.alpha() > 0)
        painter.fillRect(area, fill_);

    // `draw` may change the painter freely; the border is still drawn with the settings from
    // `beginDrawing`.
    painter.save();
    draw(painter);
    painter.restore();
    if (borderWidth_ > 0)
        strokeRounded(painter, area, radius_, border_, borderWidth_);
}

View* panel(const QColor& color, double radius)
{
    auto* view = new View;
    view->setFill(color, radius);
    return view;
}

QRectF frameOf(const QWidget* widget)
{
    const auto frame = widget->property(frameProperty);
    // Without a stored frame only the size is real: the position is zero, wherever the widget is.
    return frame.isValid() ? frame.toRectF() : QRectF({}, QSizeF(widget->size()) / scaleOf(widget));
}

void setFrame(QWidget* widget, const QRectF& frame)
{
    widget->setProperty(frameProperty, frame);
    layOut(widget);
}

double scaleOf(const QWidget* widget)
{
    double scale = 1;
    // Stops at the window, so a window with a parent does not take on that parent's scale.
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (const auto* view = dynamic_cast<const View*>(widget))
            scale *= view->scale();
    }
    return scale;
}

QRectF beginDrawing(QPainter& painter, const QWidget* widget)
{
    const double scale = scaleOf(widget);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    return {{}, QSizeF(widget->size()) / scale};
}

void discard(QWidget* widget)
{
    if (!widget)
        return;
    // Hidden first, because a widget without a parent is a window.
    widget->hide();
    widget->setParent(nullptr);
    // Deletion waits for the event loop, so a button can be discarded from its own click.
    widget->deleteLater();
}

QByteArray snapshotPng(QWidget* widget)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return widget->grab().save(&buffer, "PNG") ? buffer.data() : QByteArray();
}

} // namespace sollerin::ui
