/*
 * Walks the user through enabling the webcam: it asks for camera permission, then activates the
 * extension in the background, and reports the outcome as a sentence. pending_ spans both steps,
 * so every way out after it is set must pass through finish, or later requests would be ignored.
 */
#include "Sollerin/video/CameraActivation.h"

#include "Sollerin/video/CameraService.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "platform/core/SerialQueue.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

using CameraService::Activation;

constexpr auto outcomeTexts = words<Activation>({
    {Activation::completed, "Webcam extension approved. Select Webcam and press Start devices."},
    {Activation::afterRestart, "macOS needs a restart before the webcam is available."},
    {Activation::failed, "macOS could not activate the webcam. Check the installed version and Camera Extensions."},
});

} // namespace

void CameraActivation::activate()
{
    if (pending_ || !DeviceInstallation::cameraInstalled())
        return;
    const PermissionStatus status = permissionStatus(Permission::camera);
    if (isOneOf(status, PermissionStatus::notDetermined, PermissionStatus::denied))
        notify(report, "Approve Sollerin™ Webcam in System Settings under Camera Extensions.");
    // This returns before pending_ is set, so the user can try again after changing the setting.
    if (status == PermissionStatus::denied)
        return showPermissionSettings(Permission::camera);

    pending_ = true;
    requestPermission(Permission::camera, lifetime_.guard([this](bool granted) {
        if (granted)
            install();
        else
            finish(outcomeTexts.word(Activation::failed));
    }));
}

void CameraActivation::install()
{
    runInBackground(std::bind_front(CameraService::activate, *DeviceInstallation::team()),
                    lifetime_.guard([this](Activation outcome) { finish(outcomeTexts.word(outcome)); }));
}

void CameraActivation::finish(const QString& text)
{
    // Cleared before the report, so that its handler may start a new request.
    pending_ = false;
    notify(report, text);
}

} // namespace sollerin
