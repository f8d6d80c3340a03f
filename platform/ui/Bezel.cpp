/*
 * Computes and paints the raised face and focus ring that the controls share. A control first asks
 * for its face within its bounds, then passes that to the drawing, which reads enabled, hover and
 * focus state from the widget.
 */
#include "platform/ui/Bezel.h"

#include "platform/ui/Drawing.h"

#include <QPainter>
#include <QWidget>

namespace sollerin::ui::bezel {

QRectF face(const QRectF& bounds, double sideInset)
{
    // Bounds 32 high give a face of 26, and 24 give the minimum of 22. At 20 the minimum itself
    // drops to 18, so the face still fits.
    const double height = std::clamp(bounds.height() - 6, std::min(22.0, bounds.height() - 2), 29.0);
    const double inset = bounds.width() < 60 ? 2 : sideInset;
    return {inset, std::floor((bounds.height() - height) / 2), bounds.width() - 2 * inset, height};
}

void draw(QPainter& painter, const QRectF& face, const QWidget* control, bool pressed, const QColor& tint)
{
    const bool enabled = control->isEnabled();
    const bool tinted = tint.isValid() && enabled;
    const double shade = pressed ? 0.14 : enabled && control->underMouse() ? 0.05 : 0;
    const auto base = tinted ? tint : enabled ? color::white : QColor(238, 243, 242);

    if (enabled)
        fillRounded(painter, face.translated(0, 1), radius, withAlpha(color::ink, 0.08));
    fillRounded(painter, face, radius,
                tinted ? blend(base, color::black, shade * 1.6) : blend(base, color::accent, shade));
    if (!tinted)
        strokeRounded(painter, face, radius, enabled ? color::controlBorder : color::separator);
    if (showsFocus(control))
        drawFocusRing(painter, face.adjusted(-2, -2, 2, 2), radius + 2);
}

bool showsFocus(const QWidget* control)
{
    // Qt sets this attribute on the window when focus moves by keyboard, so a mouse click alone
    // brings up no ring.
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QRectF& face, double faceRadius)
{
    strokeRounded(painter, face, faceRadius, color::focusRing, 2);
}

} // namespace sollerin::ui::bezel
