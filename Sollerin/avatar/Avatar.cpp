/*
 * Draws a moving portrait from two still images, one of them with the eyes closed, and reads the
 * catalog of the avatars that exist. draw() gets the decoded images from keyframes(), which on a
 * miss calls load(), and that checks the id against packs() before it opens an image. The movement
 * depends only on the seconds passed in, so no animation state is kept between frames. What is
 * kept is the catalog, read once per process, and the last decoded pair.
 */
#include "Sollerin/avatar/Avatar.h"

#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Theme.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <mutex>
#include <numbers>

namespace sollerin::Avatar {
namespace {

using std::numbers::pi;

constexpr std::size_t maxPacks = 64;
constexpr int maxNameGraphemes = 64;
constexpr qsizetype maxCatalogBytes = 1 << 20;
// Seconds from the start of a period. The distance to a centre is not measured across the period's
// end, so a blink has to lie wholly inside it.
constexpr double blinkCentres[] = {2.4, 6.1};
constexpr double blinkHalfSeconds = 0.13;

struct Portrait {
    QString id;
    QImage portrait;
    QImage blink;
};

std::optional<Pack> parsePack(const Json& entry)
{
    // Missing fields become empty or 0, which the test below refuses along with bad values.
    Pack pack{textAt(entry, "id").value_or(""), textAt(entry, "name").value_or(""),
              textAt(entry, "artist").value_or(""), wholeNumberAt(entry, "version").value_or(0)};
    // The id becomes a folder name in load(), so the pattern admits no slash and no dot. It allows
    // 1 to 48 characters.
    const bool valid = matchesWhole(pack.id, "[a-z][a-z0-9-]{0,47}") && !pack.name.isEmpty() &&
                       graphemeCount(pack.name) <= maxNameGraphemes && !pack.artist.isEmpty() && pack.version >= 1;
    return valid ? std::optional(pack) : std::nullopt;
}

std::expected<Portrait, CameraFailure> load(const QString& id)
{
    if (!packs())
        return std::unexpected(packs().error());
    if (std::ranges::count(*packs(), id, &Pack::id) == 0)
        return cameraFailure("Unknown avatar.");

    const auto portrait = loadImage("avatars/" + id + "/portrait.jpg");
    // If the portrait failed, its error is carried over, so the one test below covers both files.
    const auto blink = portrait ? loadImage("avatars/" + id + "/blink.jpg") : portrait;
    if (!blink)
        return std::unexpected(blink.error());
    // Both images are drawn into one rectangle that is worked out from the portrait alone. Another
    // shape would be distorted during a blink.
    if (portrait->size() != blink->size())
        return cameraFailure("Both avatar keyframes must have matching dimensions.");
    return Portrait{id, *portrait, *blink};
}

// The pack drawn last stays decoded, so that a running preview decodes nothing.
std::expected<Portrait, CameraFailure> keyframes(const QString& id)
{
    static std::mutex lock;
    static std::optional<Portrait> cached;

    // Held while decoding too, so a second caller with the same id waits and then finds the pair.
    // A failed load leaves the cached pair as it was.
    const std::lock_guard guard(lock);
    if (cached && cached->id == id)
        return *cached;
    auto loaded = load(id);
    if (loaded)
        cached = *loaded;
    return loaded;
}

void drawSwaying(QPainter& painter, const QRectF& canvas, double seconds, const Portrait& images, bool eyesClosed)
{
    const double phase = std::fmod(seconds, period);
    // One full turn per period. The terms below use this angle or its double, so they end where
    // they began and the picture does not jump when the phase wraps.
    const double angle = phase / period * 2 * pi;
    // Runs from 1.029 to 1.041. What exceeds 1 covers the edges that the shift and tilt would
    // bare: on a canvas 1,280 wide it spares at least 18 units on each side, against a shift of at
    // most 4.
    const double scale = 1.035 + 0.006 * std::cos(2 * angle);
    QRectF picture({}, QSizeF(images.portrait.size()).scaled(canvas.size(), Qt::KeepAspectRatioByExpanding));
    // Centred on the origin, so that the rotation and scaling below work about the middle of the
    // picture.
    picture.moveCenter({});

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(canvas.center() + QPointF(4 * std::sin(angle), -3 * std::sin(2 * angle)));
    painter.rotate(qRadiansToDegrees(-0.006 * std::sin(angle)));
    painter.scale(scale, scale);
    painter.drawImage(picture, eyesClosed ? images.blink : images.portrait);
    for (const double centre : blinkCentres) {
        const double distance = std::abs(phase - centre) / blinkHalfSeconds;
        if (!eyesClosed && distance < 1) {
            // Fades the closed eyes in and out over the open ones. At phase 2.4 the opacity is 1,
            // at 2.465 the distance is 0.5 and so is the opacity, and at 2.53 it has reached 0.
            painter.setOpacity(0.5 + 0.5 * std::cos(distance * pi));
            painter.drawImage(picture, images.blink);
        }
    }
    // Undoes the opacity and the transform, so the label drawn next is neither faded nor swaying.
    painter.restore();
}

void drawLabel(QPainter& painter)
{
    const double height = painter.window().height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ui::fillRounded(painter, ui::flipped(QRectF(32, 29, 355, 53), height), 13,
                    QColor::fromRgbF(0.055, 0.055, 0.055, 0.83));
    ui::drawText(painter, "Sollerin™  ·  AI", ui::flipped(QPointF(52, 47), height), ui::font(25, ui::Weight::medium),
                 Qt::white);
    painter.restore();
}

} // namespace

Packs parseCatalog(const QByteArray& bytes)
{
    const auto invalid = cameraFailure("Invalid avatar catalog.");
    const Json catalog = parseJsonObject(bytes).value_or(Json());
    const Json* entries = listAt(catalog, "avatars");
    if (wholeNumberAt(catalog, "schemaVersion") != 1 || !entries || entries->size() > maxPacks)
        return invalid;

    std::vector<Pack> packs;
    QSet<QString> ids;
    for (const auto& entry : *entries) {
        const auto pack = parsePack(entry);
        // One bad or repeated entry refuses the whole catalog instead of being skipped.
        if (!pack || ids.contains(pack->id))
            return invalid;
        ids.insert(pack->id);
        packs.push_back(*pack);
    }
    // A catalog without "divu" is invalid, and so is an empty one.
    return ids.contains("divu") ? Packs(packs) : invalid;
}

const Packs& packs()
{
    // The first call reads the catalog and its outcome is final. An error is kept as well, and the
    // file is not tried again.
    static const Packs loaded = [] {
        const auto bytes = readFile(Bundle::main().resource("avatars/catalog.json"), maxCatalogBytes);
        return bytes ? parseCatalog(*bytes) : cameraFailure("The avatar catalog could not be read.");
    }();
    return loaded;
}

std::expected<QImage, CameraFailure> loadImage(const QString& resource)
{
    const QImage image(Bundle::main().resource(resource));
    if (image.isNull())
        return cameraFailure("The bundled portrait is unavailable.");
    // Converted once at loading, so both keyframes reach the painter in the same opaque format.
    return image.convertToFormat(QImage::Format_RGB32);
}

std::expected<void, CameraFailure> draw(QPainter& painter, const QRectF& canvas, double seconds, const QString& id,
                                        bool eyesClosed)
{
    // A copy, so the drawing runs outside the cache's lock. On failure nothing is painted, not
    // even the label.
    const auto images = keyframes(id);
    if (!images)
        return std::unexpected(images.error());
    drawSwaying(painter, canvas, seconds, *images, eyesClosed);
    drawLabel(painter);
    return {};
}

} // namespace sollerin::Avatar
