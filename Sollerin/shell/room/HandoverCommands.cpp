/*
 * Answers an assistant's requests about handing over control: how far a handover has come, and
 * whether the assistant may control this Mac. Each request carries the Peer that sent it, and that
 * peer is compared with the stored pairing, owner or request before control changes hands.
 * macControl checks the caller once and then passes the verb on; the mac helpers lean on those
 * checks and dereference peer.handoffClient() without testing it again. Replies are worked out
 * afresh from live_, devices_, pendingHandoff_ and the mac fields.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/consent/MacTrust.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/stage/PrivateStage.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

constexpr auto permissionStatusWords = words<PermissionStatus>({
    {PermissionStatus::authorized, "allowed"},
    {PermissionStatus::denied, "denied"},
    {PermissionStatus::notDetermined, "notDetermined"},
    {PermissionStatus::restricted, "restricted"},
});

// Has no entry for authorized, because handoffProgress looks a word up here only after it found
// the microphone not allowed.
constexpr auto permissionReasons = words<PermissionStatus>({
    {PermissionStatus::denied, "inputPermissionDenied"},
    {PermissionStatus::notDetermined, "inputPermissionRequired"},
    {PermissionStatus::restricted, "inputPermissionRestricted"},
});

// The held test comes first, so a held phase reads as paused; a phase that is neither held nor
// listening counts as paired.
QString conversationPhase(VoicePhase phase)
{
    return isHeld(phase) ? "paused" : phase == VoicePhase::listening ? "listening" : "paired";
}

bool accessibilityTrusted()
{
    return permissionStatus(Permission::accessibility) == PermissionStatus::authorized;
}

} // namespace

struct PracticeRoom::HandoffProgress {
    static HandoffProgress blocked(const QString& reason) { return {.phase = "blocked", .reason = reason}; }

    QString phase;
    QString reason = "none";
    bool zoomMicControl = false;
};

Reply PracticeRoom::handoffStatus(const Peer& peer, bool explain) const
{
    // A pending handover that has no peer does not count as foreign.
    const bool foreign = (pairedController_ && pairedController_ != peer) ||
                         (pendingHandoff_ && pendingHandoff_->peer && pendingHandoff_->peer != peer);
    const auto progress = !foreign && isSelectedChat(peer) ? handoffProgress(peer) : std::nullopt;
    // A foreign peer, an unselected chat and a scope mismatch end in the same denial, so the reply
    // does not tell them apart.
    if (!progress)
        return refuse(Refusal::denied);

    auto reply = succeed({{"phase", progress->phase},
                          {"reason", progress->reason},
                          {"audioPermission", permissionStatusWords.word(permissionStatus(Permission::microphone))},
                          {"accessibility", accessibilityTrusted()},
                          {"zoomMicControl", progress->zoomMicControl}});
    if (const auto setup = devices_->accessSetupState(); explain && setup)
        reply["accessSetup"] = *setup;
    return reply;
}

// The order of the tests decides the answer: a recorded failure outranks the rest, then come no
// handover, local control, microphone permission, a pending handover and last the live
// conversation. An empty result means that the conversation does not match this peer.
std::optional<PracticeRoom::HandoffProgress> PracticeRoom::handoffProgress(const Peer& peer) const
{
    if (lastHandoffFailure_)
        return HandoffProgress::blocked(*lastHandoffFailure_);
    if (!handedOver())
        return HandoffProgress{"none"};

    const auto microphone = permissionStatus(Permission::microphone);
    const bool mayListen = microphone == PermissionStatus::authorized;
    const bool paired = live_ && live_->pairedAssistantTitle();
    const bool local = holdsLocalControl(peer) && !devices_->isOn() && paired;
    // Without microphone permission, a local conversation still reports its phase while it is held
    // or has no active personal voice. Otherwise the code falls through and gives the permission
    // as the reason.
    if (local && (mayListen || isHeld(live_->phase()) || !live_->personalVoiceActive()))
        return HandoffProgress{conversationPhase(live_->phase())};
    if (!mayListen)
        return HandoffProgress::blocked(permissionReasons.word(microphone));

    const auto& audio = devices_->audio();
    if (pendingHandoff_) {
        // Either the stopped timer or the clock ends the handover. With expires at 500, an
        // uptime() of 500 is already too late.
        if (!handoffTimer_.isActive() || uptime() >= pendingHandoff_->expires)
            return HandoffProgress::blocked("handoffExpired");
        if (audio != pendingHandoff_->route)
            return HandoffProgress::blocked("routeUnavailable");
        return HandoffProgress{.phase = paired ? "paired" : "armed",
                               .zoomMicControl = pendingHandoff_->manageMic && accessibilityTrusted()};
    }

    // The lines below use live_, audio and liveGrant_ without a null check, so they depend on this
    // match.
    if (!scopeMatches(peer, live_.get(), audio.get()))
        return std::nullopt;
    if (!devices_->confirmedZoomAudio() || !audio->speakerReady())
        return HandoffProgress::blocked("routeUnavailable");
    return HandoffProgress{.phase = conversationPhase(live_->phase()),
                           .zoomMicControl = liveGrant_->manageMic && accessibilityTrusted() && live_->openZoom()};
}

Reply PracticeRoom::macControl(const Json& params, const Peer& peer)
{
    const auto verb = textAt(params, "action");
    const auto client = peer.handoffClient();
    // The action must be the only parameter; one extra key is enough for a denial.
    if (!verb || params.size() != 1 || !client || !localServer_->id() || !peer.stillRunning(*client) ||
        !canEditPersonalChat() || settings_.checkingRoom)
        return refuse(Refusal::denied);

    // Status and withdraw are handled before the busy test, so running devices or an open sheet do
    // not make them answer busy.
    if (verb == "status") {
        auto receipt = macReceipt(peer);
        if (boolAt(receipt, "active") == false && !macRequest_ && isOfferedControl(peer))
            receipt["pending"] = true;
        return receipt;
    }
    if (verb == "withdraw")
        return macWithdraw(peer);

    const bool anotherPeer = (macRequest_ && macRequest_ != peer) || (macOwner_ && macOwner_ != peer);
    if (anotherPeer || devices_->isOn() || feedActive() || hasSheet() || pendingHandoff_ || liveGrant_)
        return refuse(Refusal::busy);
    if (verb == "listen")
        return macListen(peer);
    // An unknown verb is recognised only here, so while devices are on it is answered with busy,
    // not invalid.
    return verb == "request" ? macRequestControl(peer) : refuse(Refusal::invalid);
}

// A dismissal is stored as the pairing's value, so it silences that pairing alone and a later,
// different one is on offer again.
bool PracticeRoom::isOfferedControl(const Peer& peer) const
{
    return pairedController_ == peer && standaloneRequest() && dismissedFor_ != signalPairing_;
}

Reply PracticeRoom::macReceipt(const Peer& peer)
{
    const bool remembered = trustedMac().allowed(*peer.handoffClient());
    // Control accepted on saved trust lasts only as long as that trust. With macRemembered_ true
    // and allowed() now false, the owner gets active false and scope "none".
    const bool active = macOwner_ == peer && (!macRemembered_ || remembered);
    return succeed({{"instance", localServer_->id()},
                    {"client", peer.handoffClient()},
                    {"active", active},
                    {"remembered", remembered},
                    {"pending", macRequest_ == peer && !active},
                    {"scope", !active      ? "none"
                              : remembered ? "mac"
                                           : "session"}});
}

Reply PracticeRoom::macWithdraw(const Peer& peer)
{
    if (const auto holder = macOwner_ ? macOwner_ : macRequest_; holder && holder != peer)
        return refuse(Refusal::denied);

    const QString client = *peer.handoffClient();
    // Compares client words instead of peers, so a local Stage held by another peer of the same
    // client is dropped too.
    const auto ofClient = [&](const std::optional<Peer>& other) { return other && other->handoffClient() == client; };
    if (ofClient(macOwner_) || ofClient(localStageOwner_)) {
        dropMacOwner();
    } else if (macRequest_ == peer || pairedController_ == peer) {
        dismissedFor_ = signalPairing_;
        resetMacRequest();
    }

    // Two separate statements, so the saved trust is withdrawn even if revoking paid access fails;
    // joined by && the second call would be skipped.
    const bool revoked = paidAccess().revoke(client, feedStopper());
    const bool forgotten = trustedMac().withdraw(client);
    refreshTrust();
    renderHandoff();
    return revoked && forgotten ? macReceipt(peer) : refuse(Refusal::unavailable);
}

Reply PracticeRoom::macListen(const Peer& peer)
{
    // The copy shares ownership, so the conversation outlives the start call even if live_ is
    // replaced meanwhile.
    const auto session = live_;
    const bool entitled = holdsLocalControl(peer) && peer.handoffClient() == selectedClientWord() &&
                          (!macRemembered_ || trustedMac().allowed(selectedClientWord()));
    if (!entitled || !session || !session->canStartPersonalAudio() || !session->startAfterHandover())
        return refuse(Refusal::denied);
    renderHandoff();
    return macReceipt(peer);
}

Reply PracticeRoom::macRequestControl(const Peer& peer)
{
    if (macOwner_ == peer) {
        if (standaloneRequest())
            activateLocalControls();
        return macReceipt(peer);
    }

    // A first request needs an idle room, unless it comes from the peer whose pairing is already
    // on offer.
    const bool unused = !live_ && !studio_ && !viewer_ && !branding().isOpen() && screen_->isClosed();
    if (!unused && !isOfferedControl(peer))
        return refuse(Refusal::busy);
    if (trustedMac().allowed(*peer.handoffClient()))
        acceptMacRequest(peer, Acceptance::automatic);
    else
        showMacRequest(peer);
    return macReceipt(peer);
}

} // namespace sollerin
