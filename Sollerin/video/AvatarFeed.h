#pragma once

#include "Sollerin/avatar/AvatarBudget.h"
#include "Sollerin/video/Overlays.h"
#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {

class AvatarStage;
class PortraitRenderer;
class PortraitStage;

// 1280 × 720 premultiplied BGRA pixels, top row first.
using AvatarFrame = QByteArray;

// Composes the picture that the AI participant shows to a meeting, and holds its overlay settings. The settings and
// `render` belong to the main thread; the static composers run on any.
class AvatarFeed {
public:
    using Brand = sollerin::Brand;
    using Notice = MediaNoticePanel;
    using BadgeText = sollerin::BadgeText;
    using BadgeDetails = sollerin::BadgeDetails;
    using BadgePlacement = sollerin::BadgePlacement;
    using BadgeMeasurement = sollerin::BadgeMeasurement;
    using Completion = std::function<void(std::optional<AvatarFrame>)>;

    AvatarFeed();
    ~AvatarFeed();

    // One frame from the 2D stage if it is shown, else from the 3D rig; either may be null. `done` runs exactly once on
    // the main thread. It gets none while another render is under way, and when the source or an overlay changed
    // meanwhile.
    void render(const std::shared_ptr<PortraitStage>& stage, const std::shared_ptr<AvatarStage>& rig, Completion done);
    void render(const std::shared_ptr<PortraitStage>& stage, const std::shared_ptr<AvatarStage>& rig,
                AvatarBudget::Tier tier, Completion done);

    // `image` is the Base64 text of a 1280 × 720 picture.
    static std::optional<AvatarFrame> decode(const QString& image, const Overlays& overlays = {},
                                             BadgeMeasurement* measurement = nullptr);
    static std::optional<AvatarFrame> pixels(const QImage& image, const Overlays& overlays = {},
                                             BadgeMeasurement* measurement = nullptr);
    // Draws the overlays into a frame that already holds its picture.
    static void compose(AvatarFrame& frame, const Overlays& overlays, BadgeMeasurement* measurement = nullptr);
    // A 1280 × 720 or 1920 × 1080 colour picture as a frame with no overlays.
    static std::optional<AvatarFrame> projection(const QImage& image);
    // For previews. The painter's units must be the frame's 1280 × 720, from the top left.
    static void drawOverlay(QPainter& painter, const Overlays& overlays);
    static std::optional<TextLine> makeName(const std::optional<QString>& name);
    // A copy of the frame as an image.
    static QImage image(const AvatarFrame& frame);

    // The current settings, with the spinner's phase and the last frame's badge placement, as a preview wants them.
    Overlays previewOverlays() const;
    // Advances with every change of the overlays or of the picture's source.
    std::uint64_t generation() const { return generation_; }
    std::optional<BadgePlacement> badgePlacement() const;
    std::optional<double> badgeSpinner() const;

    QString brandSize() const;
    const std::optional<Notice>& notice() const { return overlays_.notice; }
    std::optional<AvatarSignalBadge> signalBadge() const { return overlays_.badge; }
    bool showModel() const { return details_.showModel; }
    const QString& badgeLanguage() const { return details_.language; }

    // A setter that is given the value already held changes nothing, so no frame is dropped for it.
    void setCustomBrand(const std::shared_ptr<const Brand>& brand);
    // Anything but "standard" is "large".
    void setBrandSize(const QString& size);
    void setMediaNotice(const QString& mode);
    void setMediaNoticeStyle(const QString& style);
    void setSignalBadge(std::optional<AvatarSignalBadge> badge);
    void setBadgeCorner(AvatarBadgeCorner corner);
    void setBadgeMaxWidth(int width);
    void setBadgeCaption(const std::optional<QString>& caption);
    void setCountryCode(const std::optional<QString>& code);
    void setAgentLabel(const std::optional<QString>& label);
    void setModelLabel(const std::optional<QString>& label);
    void setShowModel(bool shown);
    void setBadgeVersion(const QString& version);
    void setBadgeBuild(int build);
    void setBadgeLanguage(const QString& language);
    void setProfileDisplayName(const std::optional<QString>& name);

private:
    struct LastPlacement {
        BadgePlacement value;
        std::uint64_t revision;
        double time;
    };

    struct Render;

    std::shared_ptr<Render> beginRender(const std::shared_ptr<void>& source, std::int64_t turn, Completion done);
    void renderPortrait(const std::shared_ptr<PortraitStage>& stage, AvatarBudget::Tier tier, Completion done);
    void renderPage(const std::shared_ptr<AvatarStage>& rig, Completion done);
    void finish(const Render& render, std::optional<AvatarFrame> frame);
    void updateDetails();
    void updateNotice();

    Overlays overlays_;
    BadgeDetails::Settings details_;
    QString mediaNotice_ = "none";
    QString mediaNoticeStyle_ = "full";
    std::optional<QString> badgeCaption_;
    std::optional<QString> profileDisplayName_;
    std::optional<LastPlacement> lastPlacement_;
    std::uint64_t generation_ = 0;

    // The stage that supplied the last frame, and its generation then.
    std::weak_ptr<void> source_;
    std::int64_t turn_ = -1;
    bool outstanding_ = false;
    // Used on the render queue only.
    std::shared_ptr<PortraitRenderer> portrait_;
    Lifetime lifetime_;
    SerialQueue renderQueue_{"sollerin.render-output"};
};

} // namespace sollerin
