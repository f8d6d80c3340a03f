/*
 * Takes an assistant's request for this Mac from the first prompt to acceptance, dismissal or
 * withdrawal. showMacRequest opens a request and watches it; acceptMacRequest is the common way in
 * for a click and for saved trust, and dropMacOwner the common way out. signalPairing_ marks the
 * current pairing: dismissedFor_ and autoBinding_ remember it, so that one pairing is not offered
 * or accepted again and again. knownTrust_ is a copy of the keyring's answers, and acceptance asks
 * the keyring itself once more.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/consent/MacTrust.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto requestWatchInterval = 3s;

} // namespace

// Rebuilds the copy from nothing, so a client whose trust has gone drops out.
void PracticeRoom::refreshTrust()
{
    if (settings_.checkingRoom || !settings_.practiceOnly || settings_.personalPresentation)
        return;
    knownTrust_.clear();
    for (const auto& client : MacTrust::clients) {
        if (trustedMac().allowed(client))
            knownTrust_.insert(client);
    }
    // Shown at once, also at launch, because the user must learn that the keyring still holds the choice.
    if (trustedMac().pendingWithdrawal()) {
        trustNotice_ = "Access stopped. The saved choice could not be removed from Keychain.";
        help_->setText(trustNotice_);
    }
}

void PracticeRoom::showMacRequest(const Peer& peer)
{
    // A repeated request from the same peer keeps its id, its watch and the ticked box, and is
    // merely drawn again.
    if (macRequest_ != peer) {
        resetMacRequest();
        macRequest_ = peer;
        requestWindow_ = QUuid::createUuid();
        handoverWatch_.repeat(requestWatchInterval, [this, peer, id = *requestWindow_, server = localServer_->id()] {
            // A stopped or restarted server no longer has the remembered id, so the request
            // lapses, as it does when the peer's process ends.
            checkMacRequest(id, server && localServer_->id() == server && !shuttingDown_ &&
                                    peer.stillRunning(peer.handoffClient().value_or("")));
        });
    }
    renderHandoff();
    if (background_ || !window_->isActiveWindow())
        toForeground();
}

void PracticeRoom::checkMacRequest(const QUuid& id, bool valid)
{
    // The id keeps a late check of an earlier request from dismissing a newer one.
    if (requestWindow_ == id && macRequest_ && !valid)
        dismissHandover();
}

void PracticeRoom::dismissHandover()
{
    if (!macRequest_ && !standaloneRequest())
        return;
    resetMacRequest();
    dismissedFor_ = signalPairing_;
    renderHandoff();
}

void PracticeRoom::resetMacRequest()
{
    handoverWatch_.stop();
    macRequest_.reset();
    requestWindow_.reset();
    rememberMac_->setChecked(false);
    attention_.clear();
}

void PracticeRoom::acceptMacRequest(const Peer& peer, Acceptance acceptance)
{
    const auto client = peer.handoffClient();
    // Checked again here, because devices or a feed may have started since the request was shown.
    const bool free = canEditPersonalChat() && !settings_.checkingRoom && !devices_->isOn() && !feedActive();
    if (!client || !peer.stillRunning(*client) || !free ||
        (live_ && (pairedController_ != peer || !standaloneRequest())))
        return;

    const bool clicked = acceptance != Acceptance::automatic;
    if (clicked)
        trustNotice_.clear();
    if (acceptance == Acceptance::ownerClickAndSave) {
        const bool saved = trustedMac().remember(*client);
        // Reads the keyring back after saving, so the choice counts as kept only if it can be
        // found. Otherwise control is still handed over, for this session.
        refreshTrust();
        trustNotice_ = saved && knownTrust_.contains(*client)
                           ? ""
                           : "This session only. macOS could not save the choice in Keychain.";
    }

    const bool remembered = trustedMac().allowed(*client);
    // Without a click, acceptance needs saved trust or a peer that already owns control for the
    // session. If the peer's ownership came from saved trust that is now gone, with macRemembered_
    // true and remembered false, it loses control.
    if (!clicked && !remembered && (macOwner_ != peer || macRemembered_)) {
        knownTrust_.erase(*client);
        if (macOwner_ == peer)
            dropMacOwner();
        return;
    }

    macOwner_ = peer;
    macRemembered_ = remembered;
    resetMacRequest();
    if (live_)
        return activateLocalControls();
    provider_->setCurrentIndex(client == "codex" ? 0 : 1);
    showRestingTexts();
    renderHandoff();
    help_->setText(trustNotice_.isEmpty() ? "Control handed over. Your assistant can now connect this Mac."
                                          : trustNotice_);
}

// This runs inside a redraw, so the acceptance itself waits for a later turn and checks everything again.
void PracticeRoom::autoAcceptIfTrusted()
{
    const auto trusted = [this] {
        return macOwner_ == pairedController_ || knownTrust_.contains(selectedClientWord());
    };
    if (!standaloneRequest() || autoBinding_ == signalPairing_ || !trusted())
        return;

    // Set before posting, so further redraws do not queue the same pairing again.
    autoBinding_ = signalPairing_;
    postToMain(lifetime_.guard([this, trusted, pairing = signalPairing_, peer = *pairedController_] {
        const bool unchanged = signalPairing_ == pairing && standaloneRequest() && pairedController_ == peer;
        if (unchanged && dismissedFor_ != pairing && isSelectedChat(peer) && trusted())
            acceptMacRequest(peer, Acceptance::automatic);
    }));
}

void PracticeRoom::dropMacOwner()
{
    // Ownership is cleared before consent is withdrawn, so code run by withdrawConsent no longer
    // finds an owner.
    macOwner_.reset();
    macRemembered_ = false;
    resetMacRequest();
    if (handedOver())
        withdrawConsent();
    else
        renderHandoff();
}

void PracticeRoom::forgetThisMac()
{
    // Read first, because dropMacOwner clears macOwner_.
    const bool owned = macOwner_.has_value();
    // Sound and picture stop first, because the keyring can take its time.
    dropMacOwner();
    if (!settings_.checkingRoom) {
        const bool revoked = paidAccess().revokeAll(feedStopper());
        // withdrawAll stands before revoked, so it runs even when revoking paid access failed.
        trustNotice_ = trustedMac().withdrawAll() && revoked ? "" : "Access stopped. Keychain removal is pending.";
        refreshTrust();
        renderHandoff();
    }
    if (!trustNotice_.isEmpty()) {
        help_->setText(trustNotice_);
    } else if (owned && !live_) {
        // The window still said that control was handed over.
        showRestingTexts();
        updateControls();
    }
}

} // namespace sollerin
