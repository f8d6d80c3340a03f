#pragma once

#include "Sollerin/maintenance/ReleaseChannel.h"

namespace sollerin {

class SigningKey;

// One release from the signed feed. The feed is not read as XML: it must equal our template byte for byte.
struct MacRelease {
    static constexpr qint64 maxFeedSize = 32'768;
    static constexpr qint64 maxSize = 4'294'967'296;

    // None for a sound feed that offers no release. Fails with `incompatible` when all is well but for a team other
    // than `existingTeam`, and with `unverified` for anything else.
    static std::expected<std::optional<MacRelease>, UpdateReason>
    parse(const QByteArray& document, const ReleaseChannel& channel, const std::optional<QString>& existingTeam);

    // For the publisher: the document that `parse` reads as this release.
    QByteArray signedFeed(const ReleaseChannel& channel, const QString& date, const QString& description,
                          const SigningKey& key) const;

    QString packageName() const;
    QString url(const ReleaseChannel& channel) const;
    // Whether the file is private and is this release's package.
    bool verify(const QString& file, const QByteArray& key) const;

    bool operator==(const MacRelease&) const = default;

    qint64 build = 0;
    QString version;
    qint64 bytes = 0;
    QByteArray signature;
    QString team;
};

} // namespace sollerin
