#pragma once

#include "Sollerin/video/AvatarFeed.h"

namespace sollerin {

// At how many corners of a host's picture the badge is drawn where it was asked for, and at a readable width.
inline int cornersWithRoomForBadge(const QImage& picture)
{
    return std::ranges::count_if(badgeCornerWords.cases(), [&](AvatarBadgeCorner corner) {
        AvatarFeed::BadgeMeasurement measured;
        AvatarFeed::pixels(picture,
                           {.badge = AvatarSignalBadge::thinking,
                            .corner = corner,
                            .details = BadgeDetails::create({"FR", "Claude Code"})},
                           &measured);
        return measured.placement && measured.placement->corner == corner && measured.placement->width >= 160;
    });
}

} // namespace sollerin
