#pragma once

#include "platform/ui/View.h"

#include <QImage>

namespace sollerin::ui {

// A picture or a symbol, scaled in proportion and centred. The radius of `setFill` rounds the picture's corners.
class ImageView : public View {
public:
    ImageView() = default;
    // Without a font size the symbol fills the frame.
    ImageView(const QString& symbol, const QColor& tint, int fontSize = 0, Weight weight = Weight::medium);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setSymbol(const QString& name, int fontSize = 0, Weight weight = Weight::medium);
    void setTint(const QColor& tint);

protected:
    void draw(QPainter& painter) override;

private:
    QImage image_;
    QString symbol_;
    int fontSize_ = 0;
    Weight weight_ = Weight::medium;
    QColor tint_ = color::label;
};

} // namespace sollerin::ui
