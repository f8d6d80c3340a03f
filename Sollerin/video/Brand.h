#pragma once

#include "Sollerin/video/TextLine.h"

#include <QImage>
#include <memory>

namespace sollerin {

enum class BrandSize { standard, large };

// The user's own name and logo, shown in the identity tag in place of the product's. It never changes once made.
class Brand {
public:
    // Null when the name or the picture breaks a rule.
    static std::shared_ptr<const Brand> create(const QString& name, const QByteArray& png);

    // Draws at the identity tag's place in a frame.
    void draw(QPainter& painter, BrandSize size) const;

    // In canonical composition.
    QString name;
    QImage logo;
    // Cleaned of metadata; this is what gets stored.
    QByteArray png;
    // The logo is dark on average, so it gets a light tile.
    bool lightBacking = false;
    std::vector<TextLine> title;
    std::vector<TextLine> compact;
};

} // namespace sollerin
