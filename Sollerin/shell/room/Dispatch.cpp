/*
 * Answers control actions, each a name with JSON parameters, by routing them to the room's
 * handlers and returning a success, a result or a refusal. control() binds the action, its
 * parameters and the current peer into one ControlCall, which passes from stage to stage. Checks
 * on who is asking rest on the peer and on pairedController_, while checks on timing rest on
 * live_, open sheets, devices and handovers. Handlers that dereference the peer depend on an
 * earlier stage having proved that it exists.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/avatar/FaceContext.h"
#include "Sollerin/avatar/FaceController.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/listening/MeetingSignals.h"
#include "Sollerin/listening/TimingHistory.h"
#include "Sollerin/maintenance/AppRemoval.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/room/ControlCall.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/zoom/SDKPreference.h"
#include "platform/ui/Kit.h"

// An action passes through the stages from `control` to `controlWhileIdle` until one answers it. Each stage opens with
// a gate that all later actions must pass, so the order in this file is the behaviour.

namespace sollerin {
namespace {

Reply denied()
{
    return refuse(Refusal::denied);
}

Reply busy()
{
    return refuse(Refusal::busy);
}

Reply invalid()
{
    return refuse(Refusal::invalid);
}

// Lets a handler do its work and then report from the resulting state, with the refusal that fits
// a failure.
Reply succeedIf(bool done, Refusal otherwise)
{
    return done ? succeed() : refuse(otherwise);
}

// Status and stop actions stay available, so that sharing can still be ended while maintenance is
// running. They must still pass the later stages.
bool isSafeDuringMaintenance(const ControlCall& call)
{
    return call.is("software_update", "control_panel", "status", "stop", "devices_stop", "screen_stop", "screen_blank");
}

// While a Mac request is open, a peer may answer it, read state or shut things down, but not start
// or reconfigure anything.
bool isAllowedDuringMacRequest(const ControlCall& call)
{
    return call.is("mac_handover", "stop", "status", "profiles_list", "devices_status", "devices_stop", "screen_stop",
                   "screen_blank", "stage_close");
}

// Matches by prefix as well as by name, so a new action starting with live_feed_ or consent_ goes
// to realtimeTool() without being listed here.
bool isRealtimeAction(const ControlCall& call)
{
    return call.is("gpt_live_access", "live_media", "diagnostics", "meeting_room") ||
           call.action.startsWith("live_feed_") || call.action.startsWith("consent_");
}

bool isFaceTool(const ControlCall& call)
{
    return call.is("face_status", "face_express", "face_configure");
}

} // namespace

bool PracticeRoom::fromSelectedChat(const ControlCall& call) const
{
    return call.peer && isSelectedChat(*call.peer);
}

bool PracticeRoom::fromPersonalChat(const ControlCall& call) const
{
    return personalChat() && fromSelectedChat(call);
}

// Adds to the personal chat check that the caller may use both the paired controller and the
// current handoff peer.
bool PracticeRoom::fromOwnChat(const ControlCall& call) const
{
    return fromPersonalChat(call) && call.mayUse(pairedController_) && call.mayUse(handoffPeer());
}

// Needs a live session with a paired assistant as well as the controller, so a session reading a
// copied reply without one does not count.
bool PracticeRoom::holdsConversation(const ControlCall& call) const
{
    return call.holds(pairedController_) && live_ && live_->pairedAssistantTitle();
}

// Says nothing about devices. Callers that need them off, such as controlWhileIdle(), test that
// separately.
bool PracticeRoom::isUnoccupied() const
{
    return personalChat() && !live_ && !studio_ && !hasSheet();
}

Reply PracticeRoom::control(const QString& action, const Json& params)
{
    // The peer is fetched once here, so the later stages judge the same caller through call.peer.
    const ControlCall call{action, params, localServer_->handoffPeer()};
    if (!takesCommands())
        return denied();
    if (maintaining() && !isSafeDuringMaintenance(call))
        return busy();

    // Answered ahead of the Mac request gate in controlSettings(), which is why
    // controlMaintenance() tests macRequest_ itself.
    if (call.is("software_update", "control_panel"))
        return controlMaintenance(call);
    // Also answered before that gate, so a preflight gets its receipt while a Mac request is open.
    if (call.is(Peer::preflight))
        return Peer::preflightReceipt(params, call.peer);
    return controlSettings(call);
}

// Handles settings and realtime actions, which are reachable even while a live feed is active.
// What is left goes to the feed stage or straight to the session stage.
Reply PracticeRoom::controlSettings(const ControlCall& call)
{
    if (macRequest_ && !isAllowedDuringMacRequest(call))
        return busy();

    if (call.is("mac_handover"))
        return call.peer ? macControl(call.params, *call.peer) : denied();
    // With parameters, chat_prepare redeems an invitation. With none it falls through to
    // preparePairing() at the last stage, after the gates in between.
    if (call.is("chat_prepare") && !call.params.empty())
        return redeemInvitation(call);
    if (call.is("conversation_memory"))
        return fromPersonalChat(call) && call.mayUse(pairedController_) ? memoryControl(call) : denied();
    if (call.is("personal_chat_settings"))
        return fromPersonalChat(call) ? personalSettingsControl(call) : denied();
    if (call.is("branding", "receiver_audio", "live_metrics", "live_preferences", "live_profile"))
        return fromPersonalChat(call) ? settingsTool(call) : denied();
    // Needs the selected chat but not personal mode. The idle flag tells the preference whether
    // the route is in use.
    if (call.is("sdk_policy"))
        return fromSelectedChat(call)
                   ? sdkPreference().dispatch(call.params, {.installed = hasSDK_, .idle = !routeBusy()})
                   : denied();
    if (call.action.startsWith("meeting_route_"))
        return fromSelectedChat(call) ? meetingPath(call.action, call.params) : denied();
    if (call.is("gpu_status", "gpu_configure"))
        return fromPersonalChat(call) ? gpuTool(call) : denied();
    if (isRealtimeAction(call))
        return fromPersonalChat(call) ? realtimeTool(call) : denied();
    return feedActive() ? controlDuringFeed(call) : controlSession(call);
}

// Narrows what a peer can do during a feed to stopping it, selecting a profile, using the face and
// reading state. Other actions that get this far are told the room is busy.
Reply PracticeRoom::controlDuringFeed(const ControlCall& call)
{
    // fromSelectedChat() comes first because it proves that the peer exists before the
    // authorization check dereferences it.
    if (call.is("profiles_select"))
        return fromSelectedChat(call) && liveFeed().authorized(*call.peer)
                   ? hostProfiles_->dispatch(call.action, call.params)
                   : denied();
    // Both names stop the feed here and do not reach the handlers that controlWindow() has for
    // them.
    if (call.is("stop", "devices_stop")) {
        stopFeed();
        return succeed();
    }
    const bool allowed = isFaceTool(call) || call.is("status", "devices_status", "call_status", "profiles_list");
    return allowed ? controlSession(call) : busy();
}

// Handles tools tied to a conversation, then the read-only status calls. The tool checks come
// first, so these actions are refused to other peers before their parameters are looked at.
Reply PracticeRoom::controlSession(const ControlCall& call)
{
    if (isFaceTool(call))
        return fromOwnChat(call) ? faceTool(call) : denied();
    if (PrivateStage::verbs.contains(call.action))
        return fromPersonalChat(call) && holdsConversation(call) ? stageTool(call) : denied();
    if (TimingHistory::verbs.contains(call.action))
        return fromOwnChat(call) ? timingTool(call) : denied();
    if (call.is("interruption_mode"))
        return fromOwnChat(call) ? interruptionControl(call) : denied();
    if (call.is("acknowledgment_filter"))
        return fromOwnChat(call) ? acknowledgmentControl(call) : denied();
    if (call.is("backchannel_get", "backchannel_configure"))
        return fromOwnChat(call) ? backchannelControl(call) : denied();

    if (call.is(Peer::handoffStatus)) {
        // Valid parameters are none at all, or explain set to true and nothing else. For example,
        // explain set to false makes both tests below fail and gives an invalid reply.
        const bool explain = call.params.size() == 1 && boolAt(call.params, "explain") == true;
        if (!call.peer)
            return denied();
        return explain || call.params.empty() ? handoffStatus(*call.peer, explain) : invalid();
    }
    // These three take no parameters and exist just for personal chat, so either mismatch is
    // answered once here.
    if (call.is("channel_status", "call_status", "devices_agreements") && (!personalChat() || !call.params.empty()))
        return invalid();
    if (call.is("channel_status"))
        return channelStatus();
    if (call.is("call_status"))
        return BlackHoleRoutes::callEvidence();
    return controlDevices(call);
}

Reply PracticeRoom::controlDevices(const ControlCall& call)
{
    // The exception to the block below: pairing may still go ahead when a handoff is pending and
    // no live grant has been given.
    const bool awaitedPairing = call.is("chat_prepare") && pendingHandoff_ && !liveGrant_;
    if (handedOver() && call.is("devices_setup", "chat_prepare", "chat_finish_input", "devices_configure") &&
        !awaitedPairing)
        return busy();

    if (call.is("devices_agreements"))
        return deviceAgreements();
    if (call.is("devices_check") || DeviceStartBinding::actions.contains(call.action)) {
        if (devicesButton_->isHidden() || !isUnoccupied()) {
            // A refused check or start also drops the assistant's review, so that a later start
            // cannot lean on one made before the room became occupied.
            devices_->invalidateAssistantReview();
            return busy();
        }
        if (call.is("devices_check"))
            return call.params.empty() ? devices_->assistantCheck() : invalid();
        return startDevices(call);
    }
    return controlPresentation(call);
}

Reply PracticeRoom::controlPresentation(const ControlCall& call)
{
    // These actions can change what the assistant reviewed, so the review is dropped before they
    // run, even if a later stage refuses them.
    if (call.is("configure", "chat_prepare", "favorite_restore", "profiles_select", "profiles_save"))
        devices_->invalidateAssistantReview();

    if ((call.action.startsWith("profiles_") || call.action.startsWith("signals_")) && !personalChat())
        return refuse(Refusal::unavailable);
    // Selecting a profile needs a peer. During a feed, controlDuringFeed() has already answered
    // that action under a stricter check.
    if (call.action.startsWith("profiles_"))
        return call.is("profiles_select") && !call.peer ? denied() : hostProfiles_->dispatch(call.action, call.params);
    if (call.action.startsWith("signals_"))
        return signalsTool(call);
    if (call.action.startsWith("screen_"))
        return screenTool(call);
    // Must stay ahead of controlWindow(), whose gate would reject the timing parameters.
    if (call.is("speech_timing_preview"))
        return previewTiming(call.params);
    return controlWindow(call);
}

Reply PracticeRoom::controlWindow(const ControlCall& call)
{
    // From here on just the two configure actions may carry parameters. A chat_prepare that has
    // them was already answered in controlSettings().
    if (!call.is("configure", "devices_configure") && !call.params.empty())
        return invalid();

    // These report success whether or not there was anything to stop or bring forward, so
    // repeating them does no harm to the caller.
    static const std::map<QString, void (PracticeRoom::*)()> alwaysDone{
        {"foreground", &PracticeRoom::toForeground},
        {"stop", &PracticeRoom::stopConversation},
        {"devices_stop", &PracticeRoom::withdrawDevices},
    };
    if (const auto operation = alwaysDone.find(call.action); operation != alwaysDone.end()) {
        (this->*operation->second)();
        return succeed();
    }

    if (call.is("status"))
        return snapshot();
    if (call.is("devices_status"))
        return deviceStatus();
    if (call.is("devices_configure"))
        return devicesButton_->isHidden() || !isUnoccupied() ? busy() : devices_->stageDevices(call.params);
    // Stale covers both a missing session and one with no input to finish, since the caller's view
    // of the conversation is out of date in either case.
    if (call.is("chat_finish_input"))
        return succeedIf(live_ && live_->finishLocalInput(), Refusal::stale);
    if (call.is("chat_discard"))
        return succeedIf(live_ && live_->discardLocalDraft(), Refusal::stale);
    if (call.is("background", "viewer_open", "viewer_close", "devices_setup"))
        return arrangeWindows(call);
    return controlWhileIdle(call);
}

// The last stage. An unknown action gets "unsupported" only in an idle room with devices off; in
// an occupied room the same action gets "busy".
Reply PracticeRoom::controlWhileIdle(const ControlCall& call)
{
    // Pairing is the one action let through with devices on, because a paired chat can use the
    // device route.
    if (!isUnoccupied() || (devices_->isOn() && !call.is("chat_prepare")))
        return busy();

    if (call.is("favorite_save"))
        return saveFavorite();
    if (call.is("favorite_restore"))
        return restoreFavorite();
    if (call.is("voice_preview")) {
        if (demo_->isEnabled() && !demo_->isHidden())
            previewVoice();
        // The gate above proved that live_ was empty, so a session here means that the preview
        // started.
        return succeedIf(live_ != nullptr, Refusal::unavailable);
    }
    if (call.is("chat_prepare"))
        return preparePairing(call);
    if (call.is("configure"))
        return configure(call.params);
    return refuse(Refusal::unsupported);
}

Reply PracticeRoom::controlMaintenance(const ControlCall& call)
{
    // Needs the embedded runtime, and a caller who may use the paired controller, the Mac owner
    // and any open Mac request.
    if (!settings_.embeddedRuntime || !fromPersonalChat(call) || !call.mayUse(pairedController_) ||
        !call.mayUse(macOwner_) || !call.mayUse(macRequest_))
        return denied();
    if (call.is("control_panel"))
        return controlPanel(call.params);
    // While a removal is under way, updates may be queried but not changed.
    return removal_->busy() && call.verb() != "status" ? busy() : updates_->dispatch(call.params);
}

// Called after fromOwnChat(), so the peer can be dereferenced. Reading the status asks less of the
// caller than changing the face does.
Reply PracticeRoom::faceTool(const ControlCall& call)
{
    const bool changes = !call.is("face_status");
    // A realtime session that owns the face speaks for it; otherwise only the paired chat may change it.
    const bool owned = liveFeed().ownsFace(*call.peer);
    if (feedActive() && !owned)
        return denied();
    if (changes && !owned && (!call.holds(pairedController_) || hasSheet()))
        return denied();

    Reply reply = faces_->dispatch(call.action, call.params, faceContext(), uptime());
    // Marks the feed only for a change that succeeded and came from the session owning the face.
    if (changes && owned && succeeded(reply))
        liveFeed().mark("face");
    updateFacePose();
    return reply;
}

// Controls the private stage under one of two scopes: the meeting, matched against the session and
// its audio route, or a local stage.
Reply PracticeRoom::stageTool(const ControlCall& call)
{
    const bool inMeeting = scopeMatches(*call.peer, live_.get(), devices_->audio().get());
    // Outside the meeting scope the caller must hold the local stage, and devices must be off.
    if (!inMeeting && (!call.holds(localStageOwner_) || devices_->isOn()))
        return denied();
    // The private stage does not open while the presentation screen is still up.
    if (call.is("stage_open") && !screen_->isClosed())
        return busy();

    Reply reply = workspace_->control(call.action, call.params);
    // The room's own stage is stopped after the workspace has accepted the close, so a refused
    // close leaves it running.
    if (call.is("stage_close") && succeeded(reply))
        stopStage();
    return reply;
}

Reply PracticeRoom::timingTool(const ControlCall& call)
{
    // Devices being on blocks these tools just between sessions. During one, the checks below
    // decide.
    if (hasSheet() || pendingHandoff_ || hostProfiles_->pending() || requestedLiveProfile_ ||
        (!live_ && devices_->isOn()))
        return busy();
    if (live_) {
        // The caller must hold the conversation, privacyPaused must read as false and the session
        // must not be finished.
        if (!holdsConversation(call) || boolAt(live_->channelActivity(), "privacyPaused") != false ||
            live_->phase() == VoicePhase::finished)
            return denied();
        // History can be read in any unfinished phase. The other actions wait for ready or
        // listening, so they do not cut into a reply.
        if (!call.is("backchannel_history") && !isOneOf(live_->phase(), VoicePhase::ready, VoicePhase::listening))
            return busy();
        // A comparison would report to the assistant, so it is refused when that reporting is
        // switched off.
        if (call.is("backchannel_compare") && live_->backchannels().choice("report_to_agent") == "off")
            return denied();
    }
    return timingHistory_->dispatch(call.action, call.params, memoryProfile(), signalPairing_);
}

Reply PracticeRoom::signalsTool(const ControlCall& call)
{
    // Naming the model is tied to the selected chat in a live paired session, since the label
    // describes that assistant. Other signal actions go straight on.
    const bool namesModel = call.is("signals_configure") && hasKey(call.params, "modelLabel");
    if (namesModel &&
        !(fromSelectedChat(call) && call.mayUse(pairedController_) && live_ && live_->pairedAssistantTitle()))
        return denied();
    return meetingSignals_->dispatch(call.action, call.params);
}

Reply PracticeRoom::screenTool(const ControlCall& call)
{
    // After a handover, stopping the screen means stopping the stage. This and the blank below
    // come before the refusal, so a picture can be taken down when other screen actions are
    // denied.
    if (call.is("screen_stop") && call.params.empty() && handedOver()) {
        stopStage();
        return succeed();
    }
    if (call.is("screen_blank") && call.params.empty() && workspace_->open()) {
        workspace_->blank();
        return succeed();
    }
    // Once the screen has been withdrawn during a session, it stays out of reach until that
    // session is over.
    if (handedOver() || (screenWithdrawn_ && live_))
        return denied();
    return screen_->control(call.action, call.params, background_);
}

Reply PracticeRoom::previewTiming(const Json& params)
{
    // Parameters are checked first, so a malformed plan is called invalid even when the room is
    // busy.
    const auto plan = timingPlan(params);
    if (!plan)
        return invalid();
    if (live_ || studio_ || hasSheet())
        return busy();
    if (!timingAvailable())
        return refuse(Refusal::unavailable);

    toForeground();
    showTiming(*plan);
    // The sheet's presence, not a return value, shows whether the preview was put up.
    return succeedIf(!timingSheet_.isNull(), Refusal::unavailable);
}

Reply PracticeRoom::arrangeWindows(const ControlCall& call)
{
    // Closing succeeds without a viewer too, and is handled before the sheet check so that an open
    // sheet does not prevent it.
    if (call.is("viewer_close")) {
        if (viewer_)
            viewer_->close();
        return succeed();
    }
    if (call.is("devices_setup")) {
        if (devicesButton_->isHidden() || hasSheet())
            return refuse(Refusal::unavailable);
        toForeground();
        openDevices();
        // No sheet was open at the check above, so one being open now means that the device setup
        // appeared.
        return succeedIf(hasSheet(), Refusal::unavailable);
    }

    if (hasSheet() || (call.is("background") && studio_))
        return busy();
    if (call.is("background")) {
        toBackground();
        return succeedIf(background_, Refusal::unavailable);
    }
    // Called just when there is no viewer, so a repeated viewer_open leaves the existing one alone
    // and still succeeds.
    if (!viewer_)
        viewerAction();
    return succeedIf(viewer_ != nullptr, Refusal::unavailable);
}

} // namespace sollerin
