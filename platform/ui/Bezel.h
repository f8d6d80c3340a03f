#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// What the kit's controls share of their look.
namespace sollerin::ui::bezel {

inline constexpr double radius = 7;
inline constexpr double disabledOpacity = 0.5;

// The visible face inside a control's frame. Frames may touch; faces keep their distance.
QRectF face(const QRectF& bounds, double sideInset);
// A raised face: white with an outline, or `tint` when that is valid.
void draw(QPainter& painter, const QRectF& face, const QWidget* control, bool pressed, const QColor& tint = {});
// Whether the control has the focus and the user is steering with the keyboard.
bool showsFocus(const QWidget* control);
void drawFocusRing(QPainter& painter, const QRectF& face, double faceRadius);

} // namespace sollerin::ui::bezel
