/*
 * Passes realtime requests to the rehearsal room, the live feed or the paid allowance, after
 * checking that the room is free for them. realtimeTool captures the peer, client, profile and,
 * for a switch, the running conversation in a FeedRequest, and later checks compare the room with
 * that capture again. In a switch, the paired conversation is finished from within the delegated
 * start, through finishForSwitch.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/realtime_audio/LiveKey.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "Sollerin/shell/room/ControlCall.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/zoom/EmbeddedRoomWindow.h"
#include "Sollerin/zoom/MeetingRoutes.h"
#include "Sollerin/zoom/ReceiverSettings.h"
#include "platform/system/Permissions.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

Reply meetingRoom(const ControlCall& call)
{
    if (call.params.size() != 1 || !isOneOf(call.verb(), "open_rehearsal", "close"))
        return refuse(Refusal::invalid);
    auto& rehearsal = EmbeddedRoomWindow::shared();
    if (call.verb() == "close")
        rehearsal.stop();
    else if (!rehearsal.open())
        return refuse(Refusal::unavailable);
    return succeed({{"open", rehearsal.isOpen()}, {"rehearsal", true}, {"liveJoin", false}});
}

} // namespace

// The rehearsal room, diagnostics and media control are answered before the identity and busy
// checks, so they still work while a review is open. What remains needs a settled identity and
// goes to the allowance or the feed.
Reply PracticeRoom::realtimeTool(const ControlCall& call)
{
    if (call.is("meeting_room"))
        return meetingRoom(call);
    if (call.is("diagnostics"))
        return liveFeed().history().dispatch(call.params);
    if (call.is("live_media")) {
        Reply reply = liveFeed().mediaControl(call.params, *call.peer);
        refreshCameraOverlay();
        return reply;
    }

    const bool reviewing = receiver().pending() || branding().isOpen() || paidAccess().panel().pending();
    // A profile change still in progress is tolerated only when the feed itself is changing the
    // host.
    const auto identity = liveIdentity(liveFeed().changingHost() ? PendingProfile::allowed : PendingProfile::refused);
    if (!identity || (reviewing && call.is("live_feed_request", "live_feed_key", "consent_prepare")))
        return refuse(Refusal::busy);

    const FeedRequest request{.peer = *call.peer,
                              .client = selectedClientWord(),
                              .identity = *identity,
                              .idle = isUnoccupied() && !handedOver() && !hostProfiles_->pending(),
                              .switchSource = call.is("gpt_live_access") && call.verb() == "switch" ? live_ : nullptr};
    // The owner check is replaced only between sessions. Doing so during one would tie the running
    // feed to whichever request came last.
    if (!feedActive())
        liveFeed().validOwner = lifetime_.guard([this, request] { return feedOwnerHolds(request); });
    return call.is("gpt_live_access") ? paidAccessTool(call, request) : feedTool(call, request);
}

Reply PracticeRoom::feedTool(const ControlCall& call, const FeedRequest& request)
{
    // A consent request is checked as if it were the gpt_live session it prepares for, with people
    // taken as 0 when absent.
    const Json consentedSession = {{"mode", "gpt_live"}, {"people", call.params.value("people", Json(0))}};
    if ((call.is("live_feed_request") && !meetingRoutes_->permitsFeed(call.params)) ||
        (call.is("consent_prepare") && !meetingRoutes_->permitsFeed(consentedSession)))
        return refuse(Refusal::denied);

    Reply reply =
        liveFeed().dispatch(call.action, call.params, {request.peer, request.client, request.identity, request.idle});
    // The preparation is used up only once the feed has reached its review, so a request refused
    // earlier can be repeated without preparing again.
    if (call.is("live_feed_request") && textAt(reply, "phase") == "review")
        meetingRoutes_->clearPreparation();
    return reply;
}

Reply PracticeRoom::liveTool(const ControlCall& call)
{
    Reply reply = liveFeed().tools(call.action, call.params, *call.peer, [this](const QString& id) {
        return succeeded(hostProfiles_->dispatch("profiles_select", {{"id", id}}));
    });
    if (!call.is("live_metrics"))
        refreshCameraOverlay();
    return reply;
}

bool PracticeRoom::feedOwnerHolds(const FeedRequest& request) const
{
    // Until the session has begun, the chat that it is about to replace may still be running.
    const bool handingOver = !feedActive() && live_ == request.switchSource.lock() && holdsLocalControl(request.peer);
    // Compares the room as it is now with the request. Once the feed has pinned a profile, that
    // one is matched instead of the captured identity. A conversation is tolerated only during the
    // handover, so if live_ is still set when the feed becomes active, the owner no longer holds.
    return personalChat() && selectedClientWord() == request.client &&
           liveIdentity(PendingProfile::allowed) == liveFeed_->pinnedProfile().value_or(request.identity) &&
           (!live_ || handingOver) && !shuttingDown_ && localServer_->id();
}

bool PracticeRoom::eligibleForPaidVoice(const FeedRequest& request)
{
    // During a conversation only its paired controller qualifies, and only with the screen not
    // withdrawn and the workspace closed. Without one, the idle flag captured in the request
    // decides.
    const bool free = live_ ? pairedController_ == request.peer && live_->pairedAssistantTitle() && !screenWithdrawn_ &&
                                  !workspace_->open()
                            : request.idle;
    return free && !receiver().pending() && !branding().isOpen() && !macRequest_ && !viewer_ &&
           liveFeed().canDelegate() && screen_->isClosed() && (!macOwner_ || macOwner_ == request.peer);
}

bool PracticeRoom::readyToSwitch(const FeedRequest& request, const QString& proof) const
{
    // Anything listed here would be disturbed by the switch or would compete with it, so a single
    // one is enough to refuse.
    const bool occupied = hasSheet() || studio_ || viewer_ || devices_->isOn() || liveGrant_ || screenWithdrawn_ ||
                          workspace_->open() || feedActive() || hostProfiles_->pending() || requestedLiveProfile_;
    return live_ && live_ == request.switchSource.lock() && holdsLocalControl(request.peer) && !occupied &&
           screen_->isClosed() && live_->readyForLiveSwitch(proof);
}

bool PracticeRoom::finishForSwitch(const FeedRequest& request, const QString& proof)
{
    const auto source = request.switchSource.lock();
    // readyToSwitch must run first: it establishes that live_ is set and equals source, which
    // makes the dereference valid.
    if (!readyToSwitch(request, proof) || !source->finishForLiveSwitch(proof))
        return false;
    // Finishing may already have changed live_, so idle() runs only if the same conversation is
    // still in place. The local source keeps that object alive while idle() resets live_.
    if (live_ == source)
        idle();
    return !live_ && !handedOver();
}

Reply PracticeRoom::paidAccessTool(const ControlCall& call, const FeedRequest& request)
{
    // Eligibility is settled once for this call, while valid looks at the room afresh each time it
    // is invoked.
    const bool eligible = eligibleForPaidVoice(request);
    const auto valid = whileConnected(request.peer, [this] { return canEditPersonalChat(); });
    const auto proof = call.verb() == "switch" ? textAt(call.params, "pairingProof") : std::nullopt;

    // The allowance calls these before it answers.
    const auto switchReady = [&](const QString& given) { return eligible && valid() && readyToSwitch(request, given); };
    const auto launch = [&](int seconds, int ceiling, LiveAccess::Current current, LiveAccess::Settle settle) {
        // With a proof, the conversation to be replaced must still exist. Without one, the room
        // must have been idle at the request and still have no conversation now.
        if (!eligible || !valid() || hasSheet() || (proof ? request.switchSource.expired() : !request.idle || live_))
            return false;
        LiveFeedController::Delegation delegation{.seconds = seconds,
                                                  .peer = request.peer,
                                                  .profile = request.identity,
                                                  .ceiling = ceiling,
                                                  .current = std::move(current),
                                                  .settle = std::move(settle)};
        if (proof)
            delegation.handoff = [&] { return valid() && finishForSwitch(request, *proof); };
        return liveFeed().startDelegated(delegation);
    };

    const bool micAllowed = permissionStatus(Permission::microphone) == PermissionStatus::authorized;
    return paidAccess().dispatch(call.params, {.client = request.client,
                                               .window = window(),
                                               .idle = request.idle,
                                               .eligible = eligible,
                                               .key = LiveKey::exists(),
                                               .mic = micAllowed && LiveMacAudio::available(),
                                               .valid = valid,
                                               .stop = feedStopper(),
                                               .switchReady = switchReady,
                                               .launch = launch});
}

} // namespace sollerin
