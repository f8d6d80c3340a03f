/*
 * Holds the overlay settings and turns each real change into a new `generation_`. Setters compare
 * first, then store the value directly or rebuild the part of `overlays_` that derives from it. A
 * render remembers the generation it began with, so a change made while it runs makes its result
 * stale. The badge placement kept from the last frame goes stale in the same way.
 */
#include "Sollerin/video/AvatarFeed.h"

#include "platform/system/SystemConditions.h"

namespace sollerin {
namespace {

constexpr double placementLifeSeconds = 0.8;
constexpr double spinnerSteps = 12;

// Answers whether the setting changed.
template <typename T>
bool assign(T& setting, const std::type_identity_t<T>& value)
{
    // `exchange` returns the old value, so the comparison is old against new. Shared pointers
    // compare by address: an equal brand in a new object still counts as a change.
    return std::exchange(setting, value) != value;
}

} // namespace

AvatarFeed::AvatarFeed() = default;
AvatarFeed::~AvatarFeed() = default;

Overlays AvatarFeed::previewOverlays() const
{
    // Works on a copy, so the passing placement and spinner phase never enter the stored settings
    // or advance the generation.
    Overlays overlays = overlays_;
    overlays.placement = badgePlacement();
    overlays.spinner = badgeSpinner();
    return overlays;
}

std::optional<BadgePlacement> AvatarFeed::badgePlacement() const
{
    // A placement holds only for the generation it was measured in, and for less than 0.8 s, so it
    // lapses when frames stop coming.
    if (!lastPlacement_ || lastPlacement_->revision != generation_ ||
        uptime() - lastPlacement_->time >= placementLifeSeconds)
        return std::nullopt;
    return lastPlacement_->value;
}

std::optional<double> AvatarFeed::badgeSpinner() const
{
    if (overlays_.badge != AvatarSignalBadge::thinking || SystemConditions::current().reduceMotion)
        return std::nullopt;
    // Twelve steps a second, one turn a second. At an uptime of 3.3 s, 39.6 floors to 39, the
    // remainder by 12 is 3, and the phase is 0.25.
    return std::fmod(std::floor(uptime() * spinnerSteps), spinnerSteps) / spinnerSteps;
}

void AvatarFeed::setCustomBrand(const std::shared_ptr<const Brand>& brand)
{
    if (assign(overlays_.customBrand, brand))
        ++generation_;
}

void AvatarFeed::setBrandSize(const QString& size)
{
    if (assign(overlays_.brandSize, size == "standard" ? BrandSize::standard : BrandSize::large))
        ++generation_;
}

void AvatarFeed::setMediaNotice(const QString& mode)
{
    if (assign(mediaNotice_, mode))
        updateNotice();
}

void AvatarFeed::setMediaNoticeStyle(const QString& style)
{
    if (assign(mediaNoticeStyle_, style))
        updateNotice();
}

void AvatarFeed::setSignalBadge(std::optional<AvatarSignalBadge> badge)
{
    if (assign(overlays_.badge, badge))
        ++generation_;
}

void AvatarFeed::setBadgeCorner(AvatarBadgeCorner corner)
{
    if (assign(overlays_.corner, corner))
        ++generation_;
}

void AvatarFeed::setBadgeMaxWidth(int width)
{
    // Clamping comes before the comparison, so two different widths beyond the same limit count as
    // one value.
    if (assign(overlays_.maxWidth, std::clamp(width, minBadgeWidth, maxBadgeWidth)))
        ++generation_;
}

void AvatarFeed::setBadgeCaption(const std::optional<QString>& caption)
{
    if (!assign(badgeCaption_, caption))
        return;
    // Built only when the raw caption differs; no caption clears the text.
    overlays_.text = caption ? std::optional(BadgeText(*caption)) : std::nullopt;
    ++generation_;
}

void AvatarFeed::setCountryCode(const std::optional<QString>& code)
{
    if (assign(details_.countryCode, code))
        updateDetails();
}

void AvatarFeed::setAgentLabel(const std::optional<QString>& label)
{
    if (assign(details_.agentLabel, label))
        updateDetails();
}

void AvatarFeed::setModelLabel(const std::optional<QString>& label)
{
    if (assign(details_.modelLabel, label))
        updateDetails();
}

void AvatarFeed::setShowModel(bool shown)
{
    if (assign(details_.showModel, shown))
        updateDetails();
}

void AvatarFeed::setBadgeVersion(const QString& version)
{
    if (assign(details_.appVersion, version))
        updateDetails();
}

void AvatarFeed::setBadgeBuild(int build)
{
    if (assign(details_.appBuild, build))
        updateDetails();
}

void AvatarFeed::setBadgeLanguage(const QString& language)
{
    if (!assign(details_.language, language))
        return;
    // Both parts depend on the language. The generation advances twice, which does no harm because
    // `finish` and `badgePlacement` test it only for equality.
    updateDetails();
    updateNotice();
}

void AvatarFeed::setProfileDisplayName(const std::optional<QString>& name)
{
    if (!assign(profileDisplayName_, name))
        return;
    // A name that `makeName` refuses leaves no name on the picture, yet the raw value is kept for
    // the next comparison.
    overlays_.name = makeName(name);
    ++generation_;
}

void AvatarFeed::updateDetails()
{
    overlays_.details = BadgeDetails::create(details_);
    ++generation_;
}

void AvatarFeed::updateNotice()
{
    overlays_.notice = Notice::create(mediaNotice_, mediaNoticeStyle_, details_.language);
    ++generation_;
}

} // namespace sollerin
