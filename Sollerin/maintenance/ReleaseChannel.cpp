#include "Sollerin/maintenance/ReleaseChannel.h"

#include "platform/core/Text.h"
#include "platform/security/Signing.h"
#include "webcam_shared/Webcam.h"

namespace sollerin {

std::expected<ReleaseChannel, UpdateReason> ReleaseChannel::of(const Json& info)
{
    // The installer acts only when the update controller asks it to, so a build that wants it to check or install
    // on its own schedule is one whose settings we do not understand.
    const bool pinned =
        textAt(info, "CFBundleIdentifier") == Webcam::appID && boolAt(info, "SLUpdateRequiresSignedFeed") == true &&
        boolAt(info, "SLUpdateVerifiesBeforeExtraction") == true && integerAt(info, "SLUpdateSignedFeedGrace") == 0 &&
        boolAt(info, "SLUpdateAutomaticChecks") == false && boolAt(info, "SLUpdateAutomaticInstall") == false;
    if (!pinned)
        return std::unexpected(UpdateReason::unsupported);

    const auto text = [&](std::string_view key) { return textAt(info, key).value_or(QString()); };
    const QByteArray key = decodeBase64(text("SLUpdatePublicKey")).value_or(QByteArray());
    if (key.size() != publicKeyBytes || encodeBase64(key) != text("SLUpdatePublicKey"))
        return std::unexpected(UpdateReason::noKey);

    ReleaseChannel channel{text("SLUpdateFeed"), text("SLUpdateDownloadBase"), text("SLUpdateReleasePage"), key};
    if (!channel.feed.startsWith("https://") || !channel.downloadBase.startsWith("https://"))
        return std::unexpected(UpdateReason::unsupported);
    return channel;
}

} // namespace sollerin
