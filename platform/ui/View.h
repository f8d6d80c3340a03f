#pragma once

#include "platform/ui/Theme.h"

#include <QWidget>

namespace sollerin::ui {

enum class Origin { lowerLeft, topLeft };

// A container whose children have fixed frames in design points, measured from its lower left unless it says
// otherwise. It is also the rounded panel, and the base of views that draw themselves. Main thread, like the whole kit.
class View : public QWidget {
public:
    explicit View(QSizeF size = {0, 0}, Origin origin = Origin::lowerLeft);

    // Takes ownership and puts `child` on top. Any widget will do. Add a widget before you un-hide it: without a
    // parent it would open as a window.
    template <class Widget>
    Widget* add(Widget* child, const QRectF& frame)
    {
        adopt(child, frame);
        return child;
    }
    // Safe from inside a child's own action.
    void removeAll();

    void setFill(const QColor& color, double radius = 0);
    void setBorder(const QColor& color, double width = 1);
    QColor fill() const { return fill_; }
    double radius() const { return radius_; }

    // Draws this view and all inside it smaller or larger; frames stay in design points.
    void setScale(double scale);
    double scale() const { return scale_; }
    Origin origin() const { return origin_; }
    QRectF bounds() const;

protected:
    // Draws over the fill, in design points from the top left, with antialiasing on.
    virtual void draw(QPainter&) {}
    void paintEvent(QPaintEvent*) override;

private:
    void adopt(QWidget* child, const QRectF& frame);

    Origin origin_;
    double scale_ = 1;
    QColor fill_ = color::clear;
    QColor border_ = color::clear;
    double borderWidth_ = 0;
    double radius_ = 0;
};

View* panel(const QColor& color, double radius);

// A widget's frame in its parent's design points.
QRectF frameOf(const QWidget* widget);
void setFrame(QWidget* widget, const QRectF& frame);
// Screen points per design point at this widget.
double scaleOf(const QWidget* widget);
// Readies a widget's own painter for drawing in design points, and answers the bounds in them.
QRectF beginDrawing(QPainter& painter, const QWidget* widget);

// Takes a widget out of its parent now and deletes it once the current event is over.
void discard(QWidget* widget);
// The widget as it would look on screen, as PNG. Empty when encoding fails. It need not be visible.
QByteArray snapshotPng(QWidget* widget);

} // namespace sollerin::ui
