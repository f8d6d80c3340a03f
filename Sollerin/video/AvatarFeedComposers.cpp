/*
 * Turns pictures into webcam frames and draws overlays into them. `decode` checks and unpacks
 * Base64 text and passes the image to `pixels`, which copies it into a new frame and calls
 * `compose`. `projection` makes a frame without overlays. The composers touch no member of the
 * feed and work on what they are given.
 */
#include "Sollerin/video/AvatarFeed.h"

#include "platform/core/Text.h"
#include "webcam_shared/Webcam.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace sollerin {
namespace {

constexpr QSize frameSize(Webcam::width, Webcam::height);
constexpr qsizetype maxNameBytes = 192;
constexpr double maxNameWidth = 324;

// An image that draws into the frame's own bytes.
QImage surfaceOf(AvatarFrame& frame)
{
    // The image does not own the bytes, so the frame must outlive it and keep its size. The
    // non-const `data()` first detaches a frame that shares its bytes.
    return {reinterpret_cast<uchar*>(frame.data()), Webcam::width, Webcam::height, Webcam::stride,
            QImage::Format_ARGB32_Premultiplied};
}

} // namespace

std::optional<AvatarFrame> AvatarFeed::decode(const QString& image, const Overlays& overlays,
                                              BadgeMeasurement* measurement)
{
    auto bytes = decodeBase64(image);
    if (!bytes)
        return std::nullopt;
    QBuffer buffer(&*bytes);
    QImageReader reader(&buffer);
    // The size is read from the header first, so a small file cannot ask for a huge picture.
    if (reader.size() != frameSize)
        return std::nullopt;
    // A failed read gives a null image, which `pixels` refuses by its size.
    return pixels(reader.read(), overlays, measurement);
}

std::optional<AvatarFrame> AvatarFeed::pixels(const QImage& image, const Overlays& overlays,
                                              BadgeMeasurement* measurement)
{
    if (image.size() != frameSize)
        return std::nullopt;
    AvatarFrame frame(Webcam::bytes, Qt::Uninitialized);
    {
        // The block ends this painter before `compose` opens its own on the same bytes.
        QImage surface = surfaceOf(frame);
        QPainter painter(&surface);
        // Source mode replaces pixels instead of blending, so transparent parts do not mix with
        // the uninitialised bytes.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(surface.rect(), image);
    }
    compose(frame, overlays, measurement);
    return frame;
}

void AvatarFeed::compose(AvatarFrame& frame, const Overlays& overlays, BadgeMeasurement* measurement)
{
    if (frame.size() != Webcam::bytes)
        return;
    QImage surface = surfaceOf(frame);
    QPainter painter(&surface);
    const auto placement = drawOverlays(painter, overlays, QByteArrayView(frame));
    // Without a placement the caller's measurement keeps its earlier value.
    if (measurement && placement)
        measurement->placement = placement;
}

std::optional<AvatarFrame> AvatarFeed::projection(const QImage& image)
{
    // The depth test is needed because one-bit images also report an indexed colour model.
    // Greyscale is refused by its model.
    const bool isColour = image.depth() > 1 && isOneOf(image.pixelFormat().colorModel(), QPixelFormat::RGB,
                                                       QPixelFormat::BGR, QPixelFormat::Indexed);
    if (!isColour || !isOneOf(image.size(), frameSize, QSize(1920, 1080)))
        return std::nullopt;
    AvatarFrame frame(Webcam::bytes, Qt::Uninitialized);
    QImage surface = surfaceOf(frame);
    // Transparent parts of the picture come out black.
    surface.fill(Qt::black);
    // Both accepted sizes are 16:9, so ignoring the aspect ratio distorts nothing.
    QPainter(&surface).drawImage(surface.rect(),
                                 image.scaled(frameSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return frame;
}

void AvatarFeed::drawOverlay(QPainter& painter, const Overlays& overlays)
{
    drawOverlays(painter, overlays, std::nullopt);
}

std::optional<TextLine> AvatarFeed::makeName(const std::optional<QString>& name)
{
    // The limit is on UTF-8 bytes, not characters: 192 ASCII letters pass, but only 48 four-byte
    // emoji.
    if (!name || name->isEmpty() || utf8Count(*name) > maxNameBytes || hasControlCharacter(*name) ||
        hasLineBreak(*name))
        return std::nullopt;
    return TextLine(*name, 30, TextLine::Face::bold).truncated(maxNameWidth);
}

QImage AvatarFeed::image(const AvatarFrame& frame)
{
    // The inner copy allows a writable surface; the outer one gives the result its own pixels,
    // since `copy` dies here.
    AvatarFrame copy = frame;
    return frame.size() == Webcam::bytes ? surfaceOf(copy).copy() : QImage();
}

} // namespace sollerin
