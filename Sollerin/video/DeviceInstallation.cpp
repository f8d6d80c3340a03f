/*
 * Locates the device components inside the application's own bundle and checks their seals against
 * one team. That team is declared in the application's Info.plist, but it counts only if the
 * application itself is sealed under it, so the component checks rest on this first one.
 */
#include "Sollerin/video/DeviceInstallation.h"

#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/security/Seal.h"
#include "platform/video/VideoSource.h"
#include "webcam_shared/Webcam.h"

namespace sollerin::DeviceInstallation {

QString helper()
{
    return Bundle::main().program("SollerinCameraLink");
}
QString ext()
{
    return Bundle::main().path() + "/Contents/Library/SystemExtensions/" + Webcam::extensionID + ".systemextension";
}
QString driver()
{
    return Bundle::main().path() + "/Contents/Library/Audio/Sollerin.driver";
}

bool valid(const QString& path, const QString& identifier, const QString& team)
{
    return isTeamIdentifier(team) && sealedIdentity(path) == CodeIdentity{identifier, team};
}

const std::optional<QString>& team()
{
    // Initialised once even when threads race, so a later change to the bundle does not alter the
    // answer until the application restarts.
    static const std::optional<QString> decided = [] {
        const Bundle& bundle = Bundle::main();
        const auto declared = textAt(bundle.info(), "SLDeviceTeamIdentifier");
        const bool holds =
            declared && folders::isInstalledLocation(bundle.path()) && valid(bundle.path(), Webcam::appID, *declared);
        return holds ? declared : std::nullopt;
    }();
    return decided;
}

bool cameraInstalled()
{
    // `team()` comes first because the calls after it dereference it.
    return team() && valid(helper(), Webcam::helperID, *team()) && valid(ext(), Webcam::extensionID, *team());
}

// The driver is started on demand, so all that it needs beyond its seal is a sound server.
bool audioInstalled()
{
    return team() && valid(driver(), "com.quorvanestudio.sollerin.audio", *team()) && VideoSource::serverAnswers();
}

} // namespace sollerin::DeviceInstallation
