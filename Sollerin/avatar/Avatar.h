#pragma once

#include "Sollerin/avatar/CameraFailure.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class QImage;
class QPainter;
class QRectF;

// The catalog of shipped avatar packs, and a simple drawing of one that needs no GPU. Any thread.
namespace sollerin::Avatar {

struct Pack {
    QString id;
    QString name;
    QString artist;
    std::int64_t version = 0;
};
using Packs = std::expected<std::vector<Pack>, CameraFailure>;

// Seconds of one cycle of the drawing's motion.
inline constexpr double period = 8;

Packs parseCatalog(const QByteArray& bytes);
// Loaded once; a broken catalog stays broken until the next start.
const Packs& packs();
// A picture among the application's resources.
std::expected<QImage, CameraFailure> loadImage(const QString& resource);

// Covers the canvas with the swaying, blinking pack and stamps the product's label on it. A failure draws nothing.
std::expected<void, CameraFailure> draw(QPainter& painter, const QRectF& canvas, double seconds, const QString& id,
                                        bool eyesClosed);

} // namespace sollerin::Avatar
