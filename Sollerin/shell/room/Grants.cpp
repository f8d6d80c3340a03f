/*
 * Decides what a paired chat may do in the room and takes that permission back. There are two ways
 * in: armHandoff opens a limited time for a chat to take over the virtual audio route, and
 * activateLocalControls hands over the stage without virtual devices. withdrawConsent undoes
 * either one. The checks compare the recorded peer, session and route with those in use at the
 * moment of the call, so a permission stops counting as soon as one of them is replaced.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/consent/MacTrust.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/zoom/SDKPreference.h"
#include "platform/system/Permissions.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr Seconds handoffLife = 90s;

bool permitted(Permission permission)
{
    return permissionStatus(permission) == PermissionStatus::authorized;
}

} // namespace

bool PracticeRoom::isSelectedChat(const Peer& peer) const
{
    // If the user selects another chat client, a peer of the old one no longer passes, even though
    // it is still running.
    return peer.handoffClient() == selectedClientWord() && peer.stillRunning(selectedClientWord());
}

bool PracticeRoom::holdsLocalControl(const Peer& peer) const
{
    // All three records must name the same peer. Clearing one is enough to end local control,
    // which is what withdrawConsent relies on when it resets localStageOwner_.
    return pairedController_ == peer && macOwner_ == peer && localStageOwner_ == peer;
}

// Returns false and changes nothing if a condition fails. The peer may be left empty, in which
// case only the local server has to be up. Managing the mic needs the accessibility permission on
// top of the microphone one.
bool PracticeRoom::armHandoff(const std::shared_ptr<DeviceAudio>& route, const std::optional<Peer>& peer,
                              bool manageMic)
{
    const bool free = canEditPersonalChat() && !settings_.checkingRoom && !live_ && !pendingHandoff_ && !liveGrant_;
    // Compares pointers: the route must be the very object the devices are using now, not one with
    // the same settings.
    const bool routed = route && route == devices_->audio() && route->usesBlackHole() &&
                        devices_->active().contains(DeviceSelection::audio);
    const bool reachable = localServer_->id() && (!peer || isSelectedChat(*peer));
    const bool allowed = permitted(Permission::microphone) && (!manageMic || permitted(Permission::accessibility));
    if (!free || !routed || !reachable || !allowed)
        return false;

    lastHandoffFailure_.reset();
    screenWithdrawn_ = false;
    // The deadline is kept in uptime seconds, so arming at 1000 gives 1090. The timer set next
    // runs for the same span.
    pendingHandoff_ = Handoff{selectedClient(), route, peer, uptime() + handoffLife.count(), manageMic};
    handoffTimer_.once(handoffLife, [this] { expireHandoff(); });
    updateControls();
    return true;
}

void PracticeRoom::expireHandoff()
{
    if (!pendingHandoff_)
        return;
    // The reason has to be set before the withdrawal, which fills in "revoked" only if none is
    // there yet.
    lastHandoffFailure_ = "handoffExpired";
    withdrawConsent();
}

// Cancels what is still waiting: reviews, the mic approval, the timer and the pending handoff. A
// grant already given stays in place, so callers that want it gone must clear it themselves.
void PracticeRoom::revokeHandoff()
{
    sdkPreference().cancelReview();
    zoomMicApproval_->revoke();
    devices_->invalidateAssistantReview();
    handoffTimer_.stop();
    // Not every caller redraws, and the card must not go on showing a handover that is over.
    if (std::exchange(pendingHandoff_, std::nullopt))
        postToMain(act(&PracticeRoom::updateControls));
    if (const auto session = live_)
        session->cancelReaderStart();
}

void PracticeRoom::setLiveGrant(std::optional<LiveGrant> grant)
{
    liveGrant_ = std::move(grant);
    // The revision rises when a grant is set as well as when it is removed. Losing the grant also
    // revokes the workspace.
    ++policyRevision_;
    if (!liveGrant_)
        workspace_->revoke();
}

void PracticeRoom::withdrawConsent()
{
    if (!handedOver())
        return;
    if (!lastHandoffFailure_)
        lastHandoffFailure_ = "revoked";
    // Owner and grant go first, so that a check made while the session and devices are being
    // stopped already finds no permission.
    localStageOwner_.reset();
    setLiveGrant(std::nullopt);

    // The copy keeps the session alive while it is being ended. It also shows afterwards whether
    // live_ still holds the same session, or still none, and the room goes idle only then.
    const auto session = live_;
    revokeHandoff();
    if (session)
        session->end("Consent withdrawn. Listening and replies stopped.");
    devices_->stop("Consent withdrawn. Virtual devices stopped.");
    screen_->stop();
    if (live_ == session)
        idle();
    updateControls();
    updateMenu();
}

bool PracticeRoom::scopeMatches(const Peer& peer, const LiveVoice* session, const DeviceAudio* route) const
{
    if (!liveGrant_ || liveGrant_->peer != peer || pairedController_ != peer || !session || !route)
        return false;
    // The first line asks whether the grant names this session and route, the second whether the
    // room still uses them. A grant for an earlier route therefore fails although the peer is
    // unchanged.
    const bool granted = liveGrant_->session.get() == session && liveGrant_->route.get() == route;
    const bool current =
        live_.get() == session && devices_->audio().get() == route && session->virtualRoute.get() == route;
    return granted && current && session->directZoom() && session->pairedAssistantTitle() &&
           session->soloSecondsLeft() > 0 && localServer_->id() && !shuttingDown_ &&
           peer.handoffClient() == selectedClientWord();
}

std::optional<QString> PracticeRoom::formClient() const
{
    const auto& peer = localServer_->handoffPeer();
    const bool ready =
        !pendingHandoff_ && LiveVoice::available() && !hostProfiles_->pending() && permitted(Permission::microphone);
    return ready && peer && peer->handoffClient() == selectedClientWord() ? peer->handoffClient() : std::nullopt;
}

bool PracticeRoom::standaloneRequest() const
{
    return canEditPersonalChat() && !handedOver() && !screenWithdrawn_ && !devices_->isOn() && signalPairing_ &&
           live_ && live_->canOfferStage() && screen_->isClosed() && pairedController_ &&
           pairedController_->handoffClient() == selectedClientWord();
}

void PracticeRoom::grantLocalStage()
{
    // A waiting request is answered before the peer that is already paired. The click counts only
    // while the card is on show.
    const auto peer = macRequest_ ? macRequest_ : pairedController_;
    if (cardShowing_ && !settings_.checkingRoom && peer)
        acceptMacRequest(*peer, rememberMac_->isChecked() ? Acceptance::ownerClickAndSave : Acceptance::ownerClick);
}

void PracticeRoom::activateLocalControls()
{
    const auto session = live_;
    const bool free = canEditPersonalChat() && !settings_.checkingRoom && !handedOver() && !screenWithdrawn_ &&
                      !devices_->isOn() && !hasSheet() && screen_->isClosed();
    const bool paired = session && session->phase() == VoicePhase::ready && session->pairedAssistantTitle();
    if (!free || !paired || !pairedController_ || macOwner_ != pairedController_ || !isSelectedChat(*pairedController_))
        return;
    // The session has the last word. If it refuses, no owner has been recorded yet and there is
    // nothing to undo.
    if (!session->acceptStageHandoff())
        return;

    const Peer peer = *pairedController_;
    localStageOwner_ = peer;
    // The session stores this test and can ask it again later. It holds the session weakly,
    // because a shared pointer inside the session's own callback would keep it alive for good. The
    // server id is captured by value, so a new id makes the test fail.
    session->personalPeerCurrent =
        lifetime_.guard([this, weak = std::weak_ptr(session), peer, server = localServer_->id()] {
            return live_ && live_ == weak.lock() && server && localServer_->id() == server && holdsLocalControl(peer) &&
                   !shuttingDown_ && !devices_->isOn() && !feedActive() && isSelectedChat(peer) &&
                   (!macRemembered_ || trustedMac().allowed(selectedClientWord()));
        });
    grantStageTo(peer);
    attention_.clear();
    renderHandoff();
    updateMenu();
}

void PracticeRoom::beginPersonalAudio()
{
    const auto session = live_;
    if (!session || !pairedController_ || !holdsLocalControl(*pairedController_) || settings_.checkingRoom)
        return;
    // The test stored by activateLocalControls is run again here, since pairing, devices or trust
    // may have changed after the owner agreed.
    if (maintaining() || !session->personalPeerCurrent || !session->personalPeerCurrent())
        return;

    if (session->canRetryPersonalAudio())
        session->retryPersonalAudio();
    else if (session->canStartPersonalAudio())
        session->startAfterHandover();
    renderHandoff();
}

} // namespace sollerin
