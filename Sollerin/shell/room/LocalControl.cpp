/*
 * Runs the local control server and decides when an assistant may work the Zoom microphone.
 * startLocalControl connects the server to two entries, control for general commands and
 * handleZoomMic for the microphone. A microphone request outlives the call that brought it, so
 * handleZoomMic hands on callbacks that check the room again, not results worked out once. The
 * user's choice to switch control off is kept in Defaults and read by resumeLocalControl.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/zoom/ZoomWorkplaceMic.h"
#include "platform/core/Defaults.h"
#include "platform/system/Permissions.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// Stores the opt-out, so a missing value means that local control may start.
constexpr auto disabledKey = "localControls.disabled";

// Lets one completion serve both observe and request by repacking the microphone's result as the
// binding's own type.
ZoomWorkplaceMic::Completion asReading(ZoomSelfMicBinding::Completion completion)
{
    return [completion = std::move(completion)](const ZoomWorkplaceMic::Result& result) {
        completion({result.state, result.reason, result.pressed});
    };
}

} // namespace

bool PracticeRoom::takesCommands() const
{
    return settings_.practiceOnly && !settings_.personalPresentation && !settings_.checkingRoom && !shuttingDown_;
}

void PracticeRoom::resumeLocalControl()
{
    if (Defaults::standard().boolean(disabledKey) != true)
        startLocalControl();
}

void PracticeRoom::startLocalControl()
{
    // A server that already has an id is left running, so repeated calls do no harm.
    if (!takesCommands() || localServer_->id())
        return;

    // The room owns the server, and a server that is gone calls no handler.
    localServer_->zoomSelfMic = std::bind_front(&PracticeRoom::handleZoomMic, this);
    if (!localServer_->start(std::bind_front(&PracticeRoom::control, this)))
        help_->setText("Local assistant controls could not start. Check the private socket directory.");
    updateMenu();
}

void PracticeRoom::toggleLocalControl()
{
    if (localServer_->id()) {
        // The server stops before the conversation and the screen, so it takes no new command
        // while they are being shut down.
        devices_->invalidateAssistantReview();
        localServer_->stop();
        Defaults::standard().set(disabledKey, true);
        stopConversation();
        screen_->stop();
    } else {
        startLocalControl();
        // The opt-out is cleared only once the server runs; after a failed start the saved choice
        // stays off.
        if (localServer_->id())
            Defaults::standard().remove(disabledKey);
    }
    updateMenu();
}

void PracticeRoom::handleZoomMic(const QString& action, const Json& params, const Peer& peer,
                                 std::function<bool()> withinRequest, const std::function<void(Reply)>& reply)
{
    const auto& audio = devices_->audio();
    // Gives null without audio or with another kind of bus, and the request is then refused as
    // unavailable.
    const auto* const bus = audio ? dynamic_cast<const BlackHoleAudioBus*>(audio->bus().get()) : nullptr;
    const auto zoom = bus ? bus->confirmedZoomRoute() : std::nullopt;
    if (!zoom)
        return reply(refuse(Refusal::unavailable));

    // The devices and the conversation must still be the ones that the request found, or, as then, absent.
    const std::function<bool()> unchanged =
        lifetime_.guard([this, route = std::weak_ptr(audio), session = std::weak_ptr(live_),
                         hadSession = live_ != nullptr, client = selectedClient()] {
            return devices_->audio() && devices_->audio() == route.lock() && (live_ != nullptr) == hadSession &&
                   live_ == session.lock() && selectedClient() == client;
        });
    // Shared by observe and apply, so both use one object, which lives as long as either callback
    // does.
    const auto mic = std::make_shared<ZoomWorkplaceMic>();
    const ZoomSelfMicBinding::Context context{
        .peer = peer,
        .selected = selectedClientWord(),
        .current = [=, this] { return unchanged() && acceptsZoomMicAction(action, peer); },
        .withinRequest = std::move(withinRequest),
        .observe = [=](auto stillValid,
                       auto done) { mic->observe(zoom->routes, zoom->client, stillValid, asReading(done)); },
        .apply =
            [=](bool muted, QUuid ticket, auto stillValid, auto done) {
                mic->request(muted, ticket, zoom->routes, zoom->client, stillValid, asReading(done));
            },
        .managed = [=, this](bool muted) { return unchanged() && managesZoomMic(peer, muted); },
    };
    zoomMicApproval_->dispatch(action, params, context, reply);
}

bool PracticeRoom::acceptsZoomMicAction(const QString& action, const Peer& peer) const
{
    const bool open = personalChat() && takesCommands() && localServer_->id() && !hasSheet();
    // An absent pairing or handover peer falls back to the caller, so only a different peer blocks
    // the action.
    const bool theirs = pairedController_.value_or(peer) == peer && handoffPeer().value_or(peer) == peer;
    if (!open || !theirs || !devices_->confirmedZoomAudio() || !devices_->audio()->speakerReady() ||
        !isSelectedChat(peer))
        return false;
    // With no conversation there is no solo state to test, so the devices' review rule decides
    // alone.
    if (!live_)
        return devices_->canSkipReview();

    const bool solo = live_->directZoom() && live_->virtualRoute == devices_->audio() &&
                      live_->pairedAssistantTitle() && live_->soloSecondsLeft() > 0;
    // While the conversation is held, only the handoff action passes.
    return solo && (action == "zoom_self_mic_handoff" || !isHeld(live_->phase()));
}

bool PracticeRoom::managesZoomMic(const Peer& peer, bool muted) const
{
    const bool granted =
        live_ && live_->openZoom() && scopeMatches(peer, live_.get(), devices_->audio().get()) && liveGrant_->manageMic;
    const bool permitted =
        trustedForAccessibility() && permissionStatus(Permission::microphone) == PermissionStatus::authorized;
    // Muting is allowed while listening or held, but unmuting only while listening: in a held
    // phase, muted true passes and false does not.
    return granted && permitted && (live_->phase() == VoicePhase::listening || (muted && isHeld(live_->phase())));
}

} // namespace sollerin
