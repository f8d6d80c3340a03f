#pragma once

#include "Sollerin/video/AvatarSignalBadge.h"
#include "Sollerin/video/TextLine.h"

#include <memory>

// The prepared pieces of the badge block. Each is made when its setting changes, never for a frame.
namespace sollerin {

// A badge caption laid out in at most four lines.
struct BadgeText {
    explicit BadgeText(QString text, double limit = 258);

    QString caption;
    std::vector<TextLine> lines;
    double width = 0;
    // The same caption leaving room for a flag, where that makes a difference.
    std::shared_ptr<const BadgeText> narrow;
};

// The application's version and build, at the foot of the badge box.
struct VersionFooter {
    explicit VersionFooter(const QStringList& parts);
    void draw(QPainter& painter, const QRectF& box) const;

    std::vector<TextLine> lines;
    double height;
    double width;
};

// What is shown with the badge besides its caption. Only values that passed their rules are kept.
struct BadgeDetails {
    struct Settings {
        std::optional<QString> countryCode;
        std::optional<QString> agentLabel;
        std::optional<QString> modelLabel;
        bool showModel = true;
        QString language = "en";
        QString appVersion;
        int appBuild = 0;
    };

    // None when there is nothing to show.
    static std::optional<BadgeDetails> create(const Settings& settings);

    std::optional<QString> countryCode;
    std::optional<QString> agentLabel;
    std::optional<QString> modelLabel;
    std::optional<QString> appVersion;
    std::optional<int> appBuild;
    std::optional<TextLine> flag;
    // The assistant panel's text and the width that it needs.
    std::vector<TextLine> lines;
    double width = 0;
    std::optional<VersionFooter> footer;
    // The assistant's icon, drawn in front of the panel's text.
    std::optional<QImage> clientIcon;
};

// Where the badge block was drawn. A width of 0 means that it fitted nowhere.
struct BadgePlacement {
    AvatarBadgeCorner corner;
    int width;

    bool operator==(const BadgePlacement&) const = default;
};

// Filled in by the thread that composes a frame.
struct BadgeMeasurement {
    std::optional<BadgePlacement> placement;
};

} // namespace sollerin
