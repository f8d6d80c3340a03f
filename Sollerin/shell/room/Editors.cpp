/*
 * Opens the room's editors, device panel and private screen, and stops the devices and the screen
 * again. Apart from reportProblem, the openers test the room's state first and quietly do nothing
 * if it does not allow them. The stopping methods look at who is in control, because during a
 * handover more than the device or the screen has to be ended.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/GPUControls.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/listening/MeetingSignalsPanel.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/shell/WebSite.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/HostProfilesPanel.h"
#include "platform/ui/Kit.h"

namespace sollerin {

bool PracticeRoom::canEditPersonalChat() const
{
    return personalChat() && !settings_.personalPresentation && !shuttingDown_;
}

void PracticeRoom::openDevices()
{
    if (handedOver() || settings_.personalPresentation || devicesButton_->isHidden() || hasSheet() || shuttingDown_)
        return;
    // The peer and a fresh id are recorded before the panel opens, so that each opening has its
    // own request id.
    setupPeer_ = localServer_->handoffPeer();
    deviceRequest_ = QUuid::createUuid();
    devices_->open(window());
}

void PracticeRoom::withdrawDevices()
{
    // During a handover, stopping the devices alone would leave the chat's grant standing, so the
    // whole consent is withdrawn instead.
    if (feedActive())
        stopFeed();
    else if (handedOver())
        withdrawConsent();
    else
        devices_->stop("Virtual devices stopped.");
}

void PracticeRoom::editGPU()
{
    if (canEditPersonalChat() && !hasSheet())
        gpuControls().open(window());
}

void PracticeRoom::openProfiles()
{
    if (canEditPersonalChat() && settings_.practiceOnly)
        profilesPanel().open();
}

void PracticeRoom::openSignals()
{
    if (canEditPersonalChat() && settings_.practiceOnly && !settings_.checkingRoom)
        signalsPanel().open();
}

void PracticeRoom::openScreen()
{
    if (handedOver() || settings_.personalPresentation || shuttingDown_ || settings_.checkingRoom || hasSheet())
        return;
    // A waiting request takes over this action. Clearing the dismissal lets renderHandoff bring
    // the card back.
    if (standaloneRequest()) {
        dismissedFor_.reset();
        renderHandoff();
    } else {
        screen_->show();
    }
}

void PracticeRoom::closeScreen()
{
    if (handedOver())
        stopStage();
    else
        screen_->stop();
}

void PracticeRoom::stopStage()
{
    if (!handedOver())
        return;
    // Ends screen access but leaves the session and localStageOwner_ alone, so voice can go on.
    // While the flag is set, standaloneRequest does not offer the stage again.
    screenWithdrawn_ = true;
    workspace_->revoke();
    screen_->stop();
    renderHandoff();
}

void PracticeRoom::showBrand()
{
    if (!routeBusy())
        branding().show();
}

void PracticeRoom::reportProblem()
{
    openWebPage("report");
}

} // namespace sollerin
