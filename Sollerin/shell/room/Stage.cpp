/*
 * Ties the private stage to the room's session, devices and controls. wireStage gives the
 * workspace callbacks that read the room when they are called, and its change callback leads to
 * refreshStageControls. grantStageTo hands over a test to be asked later, not a fixed answer, so
 * permission follows the session as it changes. The Peek and Stop controls in the window and in
 * the menu derive from the same two flags and so agree.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/StatusItem.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/video/AvatarSignalBadge.h"
#include "platform/ui/Kit.h"

namespace sollerin {

void PracticeRoom::wireStage()
{
    workspace_->cameraAvailable = lifetime_.guard(
        [this] { return video_ && devices_->ready() && devices_->active().contains(DeviceSelection::webcam); });
    workspace_->changed = act(&PracticeRoom::refreshStageControls);
    workspace_->signalLines = lifetime_.guard([this] {
        const auto projection = workspace_->projection();
        return QStringList{displayName(), live_ ? badgeInfo(live_->cameraActivity()).caption : "Disconnected",
                           projection == PrivateStage::Projection::blank
                               ? "No slide projected"
                               : "Slide · " + PrivateStage::projectionWords.word(projection)};
    });
}

void PracticeRoom::grantStageTo(const Peer& peer)
{
    // The session is held weakly, so the grant does not keep it alive. Once live_ is empty or
    // another session, the comparison fails and the old grant answers false.
    workspace_->grant(lifetime_.guard([this, session = std::weak_ptr(live_), peer] {
        const bool paired =
            live_ && live_ == session.lock() && live_->pairedAssistantTitle() && live_->stageTimeRemaining();
        // The peer must hold both the controller and the stage roles, and still be running as the
        // selected client, at the moment of asking.
        return paired && pairedController_ == peer && localStageOwner_ == peer && !shuttingDown_ && !screenWithdrawn_ &&
               !devices_->isOn() && localServer_->id() && peer.stillRunning(selectedClientWord());
    }));
}

void PracticeRoom::showPeek()
{
    if (handedOver() && !screenWithdrawn_)
        workspace_->togglePeek();
}

void PracticeRoom::refreshStageControls()
{
    const bool canStop = handedOver() && !screenWithdrawn_;
    // Peeking needs all that stopping needs, plus an open stage that is not paused.
    const bool canPeek = canStop && workspace_->open() && !workspace_->paused();
    peekButton_->setEnabled(canPeek);
    peekButton_->setTitle(workspace_->peeking() ? "Hide Peek" : "Peek");
    stopStageButton_->setEnabled(canStop);
    stopStageButton_->setTitle(screenWithdrawn_ ? "Screen stopped" : "Stop Screen");
    if (!menuItem_)
        return;

    menuItem_->peek->setText(workspace_->peeking() ? "Hide Peek" : "Peek at Stage");
    menuItem_->peek->setVisible(canPeek);
    menuItem_->stopStage->setVisible(canStop);
    if (handedOver()) {
        // The current look is copied and only its tooltip replaced, which leaves the rest of the
        // menu item's appearance as it was.
        auto look = menuItem_->look();
        look.toolTip = displayName() + " · " + stageSummary();
        menuItem_->show(look);
    }
}

QString PracticeRoom::stageSummary() const
{
    if (screenWithdrawn_)
        return "Screen stopped";
    if (!workspace_->open())
        return "Screen idle";
    const auto projection = workspace_->projection();
    return projection == PrivateStage::Projection::blank ? "Private Stage"
                                                         : "Stage · " + PrivateStage::projectionWords.word(projection);
}

} // namespace sollerin
