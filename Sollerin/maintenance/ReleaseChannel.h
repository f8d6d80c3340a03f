#pragma once

#include "platform/core/Json.h"

#include <expected>

namespace sollerin {

// Why an update step failed, or why updates are off or waiting.
enum class UpdateReason {
    none,
    unsupported,
    noKey,
    privateBuild,
    activeSession,
    cancelled,
    unverified,
    incompatible,
    network,
    stale,
};

// Where releases come from and the key that signs them. These are build settings, kept in the sealed Info.plist.
struct ReleaseChannel {
    // `unsupported` unless the bundle pins every setting that could widen trust; `noKey` without a sound public key.
    static std::expected<ReleaseChannel, UpdateReason> of(const Json& info);

    QString feed;
    QString downloadBase;
    QString releasePage;
    // Raw Ed25519.
    QByteArray key;
};

} // namespace sollerin
