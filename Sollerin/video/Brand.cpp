/*
 * Turns a name and a PNG logo into a brand that is ready to be drawn into frames, and draws it.
 * Brand::create refuses a name or picture that breaks a rule, shrinks the logo, decides on a light
 * or dark tile, and shapes the name once for each tag size. Brand::draw must pair each layout with
 * the lines shaped for it, since their font size is already fixed.
 */
#include "Sollerin/video/Brand.h"

#include "Sollerin/video/LogoFile.h"
#include "Sollerin/video/Panel.h"
#include "platform/core/Text.h"

namespace sollerin {
namespace {

constexpr qsizetype maxGivenNameBytes = 128;
constexpr qsizetype maxNameGraphemes = 28;
constexpr qsizetype maxNameBytes = 92;
constexpr int maxLogoSide = 144;
constexpr int visibleAlpha = 32;
constexpr int darkLuminancePercent = 48;

struct Layout {
    QRectF tile;
    QRectF text;
    int fontSize;
};
constexpr Layout standardLayout{{43, 42, 56, 56}, {111, 34, 206, 34}, 25};
constexpr Layout largeLayout{{42, 32, 66, 66}, {121, 25, 288, 42}, 35};

bool isFitName(const QString& name)
{
    return graphemeCount(name) <= maxNameGraphemes && utf8Count(name) <= maxNameBytes && !name.contains("  ") &&
           !name.endsWith(' ') && !hasDefaultIgnorable(name) &&
           matchesWhole(name, R"([\p{L}\p{N}][\p{L}\p{M}\p{N} .&’'™®-]*)");
}

QImage thumbnail(const QByteArray& png)
{
    // Data that cannot be read gives a null image, which isDark then turns away. Pictures are only
    // ever shrunk: 288 by 144 becomes 144 by 72.
    QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (std::max(image.width(), image.height()) > maxLogoSide)
        image = image.scaled(maxLogoSide, maxLogoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// None for a logo that is nearly all transparent.
std::optional<bool> isDark(const QImage& logo)
{
    qint64 alpha = 0;
    qint64 luminance = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (const QRgb pixel : std::span(reinterpret_cast<const QRgb*>(logo.constScanLine(y)), logo.width())) {
            if (qAlpha(pixel) > visibleAlpha) {
                alpha += qAlpha(pixel);
                // The pixels are premultiplied, so each channel is already weighted by its alpha.
                // The factors add up to 100: an opaque white pixel adds 25,500, against a limit of
                // 48 * 255 = 12,240.
                luminance += 21 * qRed(pixel) + 72 * qGreen(pixel) + 7 * qBlue(pixel);
            }
        }
    }
    // The average alpha must reach 2 per pixel. A null image needs its own test, since 0 is not
    // less than 0.
    if (logo.isNull() || alpha < 2 * logo.width() * logo.height())
        return std::nullopt;
    return luminance < darkLuminancePercent * alpha;
}

// One line while it can be shrunk to fit and stay legible, else two, split at a space near the middle.
std::vector<TextLine> shape(const QString& name, const Layout& layout)
{
    constexpr double smallestLegibleSize = 19;
    const auto line = [&](const QString& text) { return TextLine(text, layout.fontSize, TextLine::Face::bold); };
    // At the standard size the limit is 206 * 25 / 19, about 271 units: a line that wide, shrunk
    // to 206, comes out at size 19.
    if (line(name).glyphBounds().width() <= layout.text.width() * layout.fontSize / smallestLegibleSize)
        return {line(name)};

    const QStringList characters = graphemes(name);
    qsizetype split = characters.size() / 2;
    // Looks at the middle first, then by turns to its left and right. "Quiet Harbour" has 13
    // characters: index 6 is the H and index 5 the space, so it splits at 5. With no space within
    // three characters, the name is cut at the middle.
    for (const int offset : {0, -1, 1, -2, 2, -3, 3}) {
        if (characters.value(split + offset) == " ") {
            split += offset;
            break;
        }
    }
    return {line(characters.first(split).join(QString())), line(characters.sliced(split).join(QString()).trimmed())};
}

} // namespace

std::shared_ptr<const Brand> Brand::create(const QString& name, const QByteArray& png)
{
    if (utf8Count(name) > maxGivenNameBytes)
        return nullptr;
    const QString composed = name.normalized(QString::NormalizationForm_C);
    const auto cleaned = isFitName(composed) ? cleanPng(png) : std::nullopt;
    if (!cleaned)
        return nullptr;
    const QImage logo = thumbnail(*cleaned);
    const auto dark = isDark(logo);
    if (!dark)
        return nullptr;
    return std::make_shared<const Brand>(
        Brand{composed, logo, *cleaned, *dark, shape(composed, largeLayout), shape(composed, standardLayout)});
}

void Brand::draw(QPainter& painter, BrandSize size) const
{
    const Layout& layout = size == BrandSize::large ? largeLayout : standardLayout;
    const float gray = lightBacking ? 0.96F : 0.08F;
    painter.save();
    drawPanel(painter, layout.tile, 13, QColor::fromRgbF(gray, gray, gray));
    QRectF logoBox({}, QSizeF(logo.size()).scaled(layout.tile.size() - QSizeF(8, 8), Qt::KeepAspectRatio));
    logoBox.moveCenter(layout.tile.center());
    painter.drawImage(logoBox, logo);

    painter.setClipRect(layout.text, Qt::IntersectClip);
    const auto& lines = size == BrandSize::large ? title : compact;
    const double rowHeight = layout.text.height() / static_cast<double>(lines.size());
    double middle = layout.text.top() + rowHeight / 2;
    for (const TextLine& line : lines) {
        const QRectF bounds = line.glyphBounds();
        // Shrinks a line to its row or to the width, whichever is tighter, and never enlarges it.
        // The lower bounds of 1 prevent a division by zero for a line without glyphs.
        const double scale = std::min({(rowHeight - 2) / std::max(bounds.height(), 1.0),
                                       layout.text.width() / std::max(bounds.width(), 1.0), 1.0});
        painter.save();
        painter.translate(layout.text.left(), middle);
        painter.scale(scale, scale);
        line.draw(painter, {-bounds.left(), -bounds.center().y()});
        painter.restore();
        middle += rowHeight;
    }
    painter.restore();
}

} // namespace sollerin
