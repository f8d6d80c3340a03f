/*
 * Ties a process to a component and a team by the identity its code was sealed with, not by what
 * it claims.
 */
#include "webcam_shared/SignedWebcam.h"

#include "platform/core/Words.h"
#include "platform/security/Seal.h"
#include "webcam_shared/Webcam.h"

namespace sollerin::SignedWebcam {

bool accepts(pid_t pid, const QString& identifier, const QString& team)
{
    if (!isTeamIdentifier(team) || !isOneOf(identifier, Webcam::appID, Webcam::helperID, Webcam::extensionID))
        return false;
    // A process that cannot be read, or whose seal differs in either part, is refused.
    const auto process = ProcessReading::of(pid);
    return process && sealedIdentity(*process) == CodeIdentity{identifier, team};
}

std::optional<QString> runningTeam(const QString& identifier)
{
    const auto own = ownSealedIdentity();
    return own && own->identifier == identifier ? std::optional(own->team) : std::nullopt;
}

} // namespace sollerin::SignedWebcam
