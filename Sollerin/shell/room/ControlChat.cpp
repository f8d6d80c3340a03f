/*
 * Answers control requests that pair a client with a chat, and those that read or change its
 * memory, settings and channel status. redeemInvitation() replaces a running conversation with a
 * paired one, preparePairing() begins one afresh, and both end in pairingReceipt(), which returns
 * the code and records the controller. If a handoff is pending, the new conversation carries a
 * callback to takeUpHandoff(), which tests the conditions again and turns the handoff into a live
 * grant. Refusals carry a reason: denied, stale, busy, invalid or unavailable.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/room/ControlCall.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/ConversationMemory.h"
#include "Sollerin/zoom/MeetingWindow.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Kit.h"

namespace sollerin {

Reply PracticeRoom::redeemInvitation(const ControlCall& call)
{
    const auto invitation = call.params.size() == 1 ? textAt(call.params, "invitation") : std::nullopt;
    const auto instance = localServer_->id();
    if (!invitation || !instance || !fromPersonalChat(call))
        return refuse(Refusal::denied);

    // Nobody but this peer may hold the Mac, and no request, handover or paired controller may be
    // outstanding.
    const bool ungranted = !handedOver() && !macRequest_ && call.mayUse(macOwner_) && !pairedController_;
    const bool unshared =
        !devices_->isOn() && !viewer_ && screen_->isClosed() && textAt(screen_->controlStatus(), "screen") == "closed";
    const auto inviting = live_;
    // takeInvitation() stands last, so the conversation is not asked to accept the invitation
    // unless the other conditions hold.
    if (!ungranted || !unshared || feedActive() || hasSheet() || !inviting ||
        !inviting->takeInvitation(*invitation, *instance, selectedClientWord()))
        return refuse(Refusal::denied);

    // Stopping a conversation also ends the handover of this Mac, which must outlive this change of session.
    const auto owner = macOwner_;
    stopConversation();
    macOwner_ = owner;
    macRemembered_ = macOwner_ && knownTrust_.contains(selectedClientWord());

    begin(PracticeInput::paired, {});
    // inviting keeps the old conversation alive, so a new one cannot have the same address, and
    // equality means that begin() replaced nothing. If begin() left no conversation at all,
    // pairingReceipt() refuses.
    return live_ == inviting ? refuse(Refusal::unavailable) : pairingReceipt(*call.peer);
}

Reply PracticeRoom::preparePairing(const ControlCall& call)
{
    if (!call.peer || macRequest_ || !call.mayUse(macOwner_))
        return refuse(Refusal::denied);
    if (!paired_->isEnabled() || !LiveVoice::available())
        return refuse(Refusal::unavailable);

    // An earlier microphone approval does not carry over into a new pairing, with or without a
    // handoff.
    zoomMicApproval_->revoke();
    if (!pendingHandoff_) {
        revokeHandoff();
        begin(PracticeInput::paired, {});
        return pairingReceipt(*call.peer);
    }

    // A copy, because revokeHandoff() and begin() may change the pending one while its values are
    // still needed.
    const Handoff handoff = *pendingHandoff_;
    // The wrong client is refused but the handoff stays, so the right one can still use it. A
    // handoff that no longer fits, tested next, is withdrawn.
    if (call.peer->handoffClient() != chatClientWords.word(handoff.client) || !call.mayUse(handoff.peer))
        return refuse(Refusal::denied);
    if (!handoffFits(handoff) || !devices_->canSkipReview() || !devices_->confirmedZoomAudio()) {
        revokeHandoff();
        return refuse(Refusal::stale);
    }

    // The expiry time also identifies the handoff: if another has replaced it by the time the
    // reader starts, takeUpHandoff() sees a different value and refuses.
    const auto readerStart = [this, expires = handoff.expires, peer = *call.peer] {
        return takeUpHandoff(expires, peer);
    };
    begin(PracticeInput::paired, {.readerStart = lifetime_.guard(readerStart)});
    if (!live_ || !live_->hasReaderStart()) {
        revokeHandoff();
        return refuse(Refusal::unavailable);
    }
    return pairingReceipt(*call.peer);
}

Reply PracticeRoom::pairingReceipt(const Peer& peer)
{
    // The code is obtained before the controller is recorded, so a failure leaves
    // pairedController_ as it was.
    const auto code = live_ ? live_->newPairingCode() : std::nullopt;
    if (!code)
        return refuse(Refusal::unavailable);
    pairedController_ = peer;
    renderHandoff();
    updateMenu();
    return succeed({{"code", *code}});
}

bool PracticeRoom::handoffFits(const Handoff& handoff) const
{
    // The expiry is exclusive: a handoff that expires at 100 no longer fits when uptime() is 100.
    return handoff.client == selectedClient() && handoff.route == devices_->audio() && uptime() < handoff.expires;
}

bool PracticeRoom::takeUpHandoff(double expires, const Peer& peer)
{
    if (!handoffTimer_.isActive() || !localServer_->id() || !pendingHandoff_ || pendingHandoff_->expires != expires ||
        shuttingDown_)
        return false;

    const Handoff handoff = *pendingHandoff_;
    // Time has passed since preparePairing() made its checks, so client, route, expiry and pairing
    // are tested again before anything is granted.
    const bool routed = handoffFits(handoff) && devices_->confirmedZoomAudio();
    const bool paired = live_ && pairedController_ == peer && isSelectedChat(peer);
    if (!routed || !paired || personalSettings_->reviewAll() || !live_->directZoom() ||
        live_->virtualRoute != handoff.route)
        return false;
    // Managing the microphone asks for more than the handoff alone: an open Zoom and the
    // accessibility permission.
    if (handoff.manageMic && !(live_->openZoom() && trustedForAccessibility()))
        return false;

    setLiveGrant(LiveGrant{live_, handoff.route, peer, handoff.manageMic});
    // With the timer stopped, a second call fails at the first condition, so a handoff is taken up
    // at most once.
    handoffTimer_.stop();
    pendingHandoff_.reset();
    if (!screenWithdrawn_) {
        // The workspace gets a condition to evaluate and not a fixed yes, so access ends when the
        // peer, session or audio route stops matching. The weak pointer keeps this grant from
        // prolonging the conversation.
        workspace_->grant(lifetime_.guard([this, peer, session = std::weak_ptr(live_)] {
            return !screenWithdrawn_ && scopeMatches(peer, session.lock().get(), devices_->audio().get()) &&
                   isSelectedChat(peer);
        }));
    }
    return true;
}

Reply PracticeRoom::memoryControl(const ControlCall& call)
{
    const auto verb = call.verb();
    if (!verb)
        return refuse(Refusal::denied);
    auto& memory = conversationMemory();
    const QString key = memoryProfile();
    const Reply status = memory.status(key);
    // Reading the status is allowed even while the room is busy, but takes no parameter besides
    // the action.
    if (verb == "status")
        return call.params.size() == 1 ? status : refuse(Refusal::invalid);

    if (routeBusy() || macRequest_)
        return refuse(Refusal::busy);
    // A change must name the revision it was based on. A client that read revision 7 and asks to
    // clear is refused as stale if the memory has since reached 8.
    if (call.params.size() != 2 || wholeNumberAt(call.params, "revision") != memory.revision())
        return refuse(Refusal::stale);
    if (!isOneOf(verb, "pin", "unpin", "clear"))
        return refuse(Refusal::invalid);
    const bool changed = verb == "pin" ? memory.pin(key) : verb == "unpin" ? memory.unpin(key) : memory.clear(key);
    // The status is read again here, since the one taken above describes the memory before the
    // change.
    return changed ? memory.status(key) : refuse(Refusal::unavailable);
}

Reply PracticeRoom::personalSettingsControl(const ControlCall& call)
{
    if (call.verb() == "guidance")
        return call.params.size() == 1 ? guidance(call.peer).value_or(refuse(Refusal::denied))
                                       : refuse(Refusal::denied);

    // The settings are told that the room is busy also while a handoff is pending, since that
    // handoff was prepared under the present ones.
    Reply reply = personalSettings_->dispatch(call.params, routeBusy() || pendingHandoff_);
    if (call.verb() == "configure" && succeeded(reply))
        detail_->setText(personalSettings_->sessionDescription());
    return reply;
}

Reply PracticeRoom::channelStatus() const
{
    // Without a conversation the reply still has these fields with resting values, so a client
    // need not treat them as missing.
    const Json resting{{"phase", "idle"},          {"audioSource", "none"}, {"localRecognition", false},
                       {"interruptBuffer", false}, {"pairedChat", "none"},  {"textScope", "none"},
                       {"privacyPaused", false},   {"virtualReply", false}};
    // The avatar feed counts as on only when the devices are ready, the webcam is among the active
    // ones and the video is on.
    return merged(
        live_ ? live_->channelActivity() : resting,
        succeed({{"avatarFeed", devices_->ready() && devices_->active().contains(DeviceSelection::webcam) && video_},
                 {"audienceScreen", textAt(screen_->controlStatus(), "screenAudience").value_or("unknown")}}));
}

} // namespace sollerin
