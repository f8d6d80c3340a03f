/*
 * Draws one 1280 by 720 picture of a scene. Scenes with a pack go to Avatar, which gets the time
 * and the eye state; the slide is painted here, and anything else stays black. Failures to
 * allocate, paint or draw the avatar come back as errors instead of a partial picture.
 */
#include "Sollerin/avatar/SyntheticFrame.h"

#include "Sollerin/avatar/Avatar.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Theme.h"

#include <QPainter>

namespace sollerin::SyntheticFrame {
namespace {

void drawSlide(QPainter& painter)
{
    using ui::Weight;
    const auto mint = QColor::fromRgbF(0.47, 0.93, 0.79);
    const auto pale = QColor::fromRgbF(0.71, 0.79, 0.83);
    // Baselines count from the bottom edge, so 630 lies 90 below the top.
    const auto text = [&](const QString& words, QPointF baseline, const QFont& font, const QColor& color) {
        ui::drawText(painter, words, ui::flipped(baseline, height), font, color);
    };

    painter.fillRect(0, 0, width, height, QColor::fromRgbF(0.045, 0.095, 0.14));
    text("QUORVANE STUDIO", {76, 630}, ui::font(24, Weight::bold), mint);
    text("Presentation check", {72, 388}, ui::font(80, Weight::bold), QColor::fromRgbF(0.97, 0.97, 0.97));
    text("A generated slide from Divu", {76, 300}, ui::font(42), pale);
    text("Private camera rehearsal", {76, 55}, ui::font(24), pale);
    for (const QRectF bar : {QRectF(76, 575, 1128, 2), {78, 235, 144, 10}, {78, 205, 256, 10}, {78, 175, 400, 10}})
        painter.fillRect(ui::flipped(bar, height), mint);
}

} // namespace

std::expected<QImage, CameraFailure> render(const Scene& scene, double seconds, bool eyesClosed)
{
    QImage frame(width, height, QImage::Format_RGB32);
    if (frame.isNull())
        return cameraFailure("Could not allocate a synthetic frame.");
    // A new QImage holds undefined pixels, and the off scene shows just this fill.
    frame.fill(Qt::black);

    QPainter painter;
    if (!painter.begin(&frame))
        return cameraFailure("Could not draw a synthetic frame.");
    if (const auto pack = scene.pack()) {
        if (const auto drawn = Avatar::draw(painter, frame.rect(), seconds, *pack, eyesClosed); !drawn)
            return std::unexpected(drawn.error());
    } else if (scene == Scene::slide()) {
        drawSlide(painter);
    }
    // The painter must let go of the frame before it is handed over; on early returns its
    // destructor runs first.
    painter.end();
    return frame;
}

} // namespace sollerin::SyntheticFrame
