#pragma once

#include "Sollerin/video/BadgeParts.h"
#include "Sollerin/video/Brand.h"
#include "Sollerin/video/MediaNoticePanel.h"

class QPainterPath;

namespace sollerin {

constexpr int minBadgeWidth = 160;
constexpr int maxBadgeWidth = 280;

// Everything that is drawn over the avatar in one frame.
struct Overlays {
    std::optional<AvatarSignalBadge> badge;
    std::optional<TextLine> name;
    AvatarBadgeCorner corner = AvatarBadgeCorner::middleLeft;
    // Replaces the badge's own caption.
    std::optional<BadgeText> text;
    std::optional<BadgeDetails> details;
    int maxWidth = 240;
    // For a preview, which repeats where the badge went on the last real frame.
    std::optional<BadgePlacement> placement;
    std::optional<double> spinner;
    std::optional<MediaNoticePanel> notice;
    BrandSize brandSize = BrandSize::large;
    std::shared_ptr<const Brand> customBrand;
};

// The product mark, filling the square from (0, 0) to (56, 56).
const QPainterPath& productMark();

// The painter's units are the frame's 1280 × 720, from the top left. Given the frame's own bytes, the badge keeps
// off the avatar. Answers where the badge went, if there is one.
std::optional<BadgePlacement> drawOverlays(QPainter& painter, const Overlays& overlays,
                                           std::optional<QByteArrayView> frame);
std::optional<BadgePlacement> drawBadge(QPainter& painter, const Overlays& overlays,
                                        std::optional<QByteArrayView> frame);

} // namespace sollerin
