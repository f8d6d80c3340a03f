#pragma once

#include "platform/ui/Theme.h"

#include <QImage>
#include <QPainter>

namespace sollerin {

// A picture for the private stage, drawn in a space of 1280 × 720 from the top left whatever its own size.
class StageCanvas {
public:
    struct Background {
        QColor color;
        QColor glow;
        QPointF glowCentre;
        double glowRadius;
    };
    struct Type {
        int size;
        ui::Weight weight;
        QColor color;
        double kerning = 0;

        QFont font() const;
    };

    static constexpr QColor ivory{0xF9, 0xF6, 0xEB};
    static constexpr QColor mint{0x68, 0xE6, 0xCC};
    static constexpr QColor amber{0xF5, 0xBD, 0x76};
    static constexpr QColor mist{0xAD, 0xC3, 0xC3};

    static bool supports(int height) { return height == 720 || height == 1080; }
    // The lines into which `text` breaks at `width`.
    static QStringList wrap(const QString& text, const QFont& font, double width);

    StageCanvas(int height, const Background& background);

    QPainter& painter() { return painter_; }
    // Layout units to a pixel, for shadows, which do not grow with the picture.
    double pixel() const { return 720.0 / image_.height(); }

    // One line, centred on the box's height.
    void text(const QString& text, const QRectF& box, const Type& type, Qt::Alignment alignment = Qt::AlignLeft);
    void symbol(const QString& name, const QRectF& box, const QColor& color);
    void line(QPointF from, QPointF to, double width, const QColor& color);
    void card(const QRectF& box, double radius, const QColor& fill, const QPen& border = Qt::NoPen);
    void disc(QPointF centre, double radius, const QBrush& fill, const QPen& border = Qt::NoPen);
    QImage finish();

private:
    QImage image_;
    QPainter painter_;
};

} // namespace sollerin
