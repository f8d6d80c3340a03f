/*
 * Keeps a ready picture of the avatar's overlays and paints it over the view. An update compares
 * the name and the feed's state with what was taken last; on a difference it takes new overlays,
 * rewrites the accessible name and empties the picture. The next draw then makes the picture
 * again, and later draws only copy it.
 */
#include "Sollerin/shell/CameraOverlayView.h"

#include "Sollerin/video/AvatarFeed.h"

#include <QPainter>

namespace sollerin {

CameraOverlayView::CameraOverlayView()
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CameraOverlayView::update(const QString& name, const AvatarFeed& feed)
{
    if (name == name_ && generation_ == feed.generation() && overlays_.placement == feed.badgePlacement() &&
        overlays_.spinner == feed.badgeSpinner())
        return;

    // The line is made anew only for a new name. It has to be taken before the next statement
    // replaces the overlays that hold it.
    auto line = name == name_ ? overlays_.name : AvatarFeed::makeName(name);
    overlays_ = feed.previewOverlays();
    overlays_.name = std::move(line);
    name_ = name;
    generation_ = feed.generation();
    setAccessibleName(describe(feed));
    drawn_ = {};
    View::update();
}

QString CameraOverlayView::describe(const AvatarFeed& feed) const
{
    QStringList items{"Sollerin™ AI assistant", name_};
    if (overlays_.notice)
        items << overlays_.notice->caption();
    if (!overlays_.badge)
        return items.join(", ");

    const auto& details = overlays_.details;
    // A placement of zero width leaves out the badge's caption, version, build and region. The
    // agent's label below does not depend on it.
    if (!overlays_.placement || overlays_.placement->width != 0) {
        items << (overlays_.text ? overlays_.text->caption : badgeInfo(*overlays_.badge).caption);
        if (details && details->appVersion)
            items << "App version " + *details->appVersion;
        if (details && details->appBuild)
            items << "Build " + QString::number(*details->appBuild);
        if (details && details->countryCode)
            items << "Language region " + *details->countryCode;
    }
    if (overlays_.badge != AvatarSignalBadge::disconnected && details && details->agentLabel) {
        items << *details->agentLabel;
        if (feed.showModel())
            items << details->modelLabel.value_or(feed.badgeLanguage() == "fr" ? "Modèle IA : inconnu"
                                                                               : "AI model: unknown");
    }
    return items.join(", ");
}

void CameraOverlayView::draw(QPainter& painter)
{
    // Counted in device pixels. A view of 320 by 180 at a ratio of 2 gets a picture of 640 by 360,
    // and the overlay's space of 1280 by 720 is then scaled by 0.5.
    const QSize pixels = size() * devicePixelRatioF();
    if (drawn_.size() != pixels) {
        drawn_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn_.fill(Qt::transparent);
        QPainter overlay(&drawn_);
        overlay.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        overlay.scale(pixels.width() / 1280.0, pixels.height() / 720.0);
        AvatarFeed::drawOverlay(overlay, overlays_);
    }
    painter.drawImage(bounds(), drawn_);
}

} // namespace sollerin
