#pragma once

#include "platform/core/Clock.h"
#include "platform/core/Json.h"

namespace sollerin {

// The vendor's own uninstaller of one compatibility driver. Its host, digest and team are build settings.
struct VendorUninstaller {
    static constexpr qint64 maxBytes = 5'000'000;

    // None for a component that is not one of the vendor's.
    static std::optional<VendorUninstaller> of(const QString& component, const Json& info);

    bool pinned(QByteArrayView package) const;
    bool isPinnedFile(const QString& file) const;
    // Writes a pinned package into a new private folder and has the system's package tool check its signature. Blocks.
    std::optional<QString> storeVerified(const QByteArray& package) const;

    QString deviceName;
    QString address;
    QString digest;
    QString team;
    QString signatureTool = "/usr/sbin/pkgutil";
    // A tool that hangs fails the check rather than keeping the removal busy for good.
    Seconds signatureToolLimit = std::chrono::seconds(45);
};

} // namespace sollerin
