/*
 * Describes the room's settings to a chat and applies the changes it asks for, and also answers
 * for the control panel, graphics, branding and receiver audio. A change is laid over the current
 * configuration, checked against the voices and renderers this Mac has, and only then written to
 * preferences, widgets and stages. Restoring a favorite takes the same path. Work that may be
 * checked again later is given a condition from whileConnected.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/GPUControls.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/maintenance/AppRemoval.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/shell/room/ControlCall.h"
#include "Sollerin/shell/room/RoomConfiguration.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/zoom/MeetingRoutes.h"
#include "Sollerin/zoom/ReceiverSettings.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Kit.h"

namespace sollerin {

RoomConfiguration PracticeRoom::configuration(LocalHost host) const
{
    return {.host = host,
            .client = selectedClient(),
            .preset = {.voice = voiceEngineChoice(host),
                       .graphics = AvatarQuality::shared().mode(),
                       .response = currentResponseMode(host),
                       .earlySpeech = Defaults::standard().boolean("speech.early") == true,
                       .threeD = animated_},
            .avatar = video_,
            .portrait = PortraitStyle::read(host)};
}

Reply PracticeRoom::snapshot() const
{
    auto shown = configuration(displayedHost());
    // The configuration holds what was chosen; these two replacements show what is in use. If
    // animated_ is true but shows3D() is false, the chat sees threeD as false.
    shown.preset.threeD = shows3D();
    if (const auto profile = currentProfile())
        shown.preset.voice = profile->engine();

    const auto phase = livePhase();
    return merged(merged(shown.fields(), screen_->controlStatus()),
                  succeed({{"reviewAll", personalSettings_->reviewAll()},
                           {"phase", phase ? voicePhaseWords.word(*phase) : QString("idle")},
                           {"viewer", viewer_ != nullptr},
                           {"background", background_},
                           {"devices", devices_->isOn()},
                           {"favorite", ConversationPreset::favorite(shown.host).has_value()}}));
}

// All refusals come before applyConfiguration, so a rejected request does not leave the settings
// half changed.
Reply PracticeRoom::configure(const Json& params)
{
    if (params.empty() || !RoomConfiguration::knowsKeys(params))
        return refuse(Refusal::invalid);
    if (hasKey(params, "style") && (hostProfiles_->pending() || pendingHandoff_))
        return refuse(Refusal::busy);

    // A missing host means the displayed one. A host that is given but cannot be parsed is refused
    // rather than replaced by that default.
    const auto host = hasKey(params, "host") ? localHostWords.parse(textAt(params, "host")) : displayedHost();
    const auto wanted = host ? configuration(*host).applying(params) : std::nullopt;
    if (!wanted)
        return refuse(Refusal::invalid);
    // A style on its own takes this short way and so avoids the return to idle that a full change
    // brings.
    if (const auto style = textAt(params, "style"); style && params.size() == 1)
        return setIdleStyle(*style) ? succeed() : refuse(Refusal::unavailable);

    const auto voice = wanted->preset.voice;
    // The system engine needs a voice selected for this very host, automatic is accepted as it is,
    // and any other engine must be installed.
    const bool speaks = voice == VoiceEngine::system ? selectedVoice(*host).has_value()
                                                     : voice == VoiceEngine::automatic || isInstalled(voice);
    if (!speaks || !(wanted->preset.threeD ? AvatarStage::available() : PortraitRenderer::available()))
        return refuse(Refusal::unavailable);
    applyConfiguration(*wanted, params);
    return succeed();
}

void PracticeRoom::applyConfiguration(const RoomConfiguration& wanted, const Json& params)
{
    wanted.preset.apply(wanted.host);
    // This path can turn reviewAll on but has no branch that turns it off.
    if (hasKey(params, "reviewAll"))
        Defaults::standard().set(PersonalChatSettings::reviewAllKey, true);
    // The portrait is always filled in, if need be from what was stored, so it is saved only when
    // the request names one of its fields.
    if (hasKey(params, "lips") || hasKey(params, "gesture") || hasKey(params, "distance"))
        wanted.portrait.save(wanted.host);
    AvatarQuality::shared().setMode(wanted.preset.graphics);
    // The numbers are positions in the two lists and have to follow the order of their entries.
    provider_->setCurrentIndex(wanted.client == ChatClient::claude ? 1 : 0);
    profile_->setCurrentIndex(wanted.host == LocalHost::zudiva ? 1 : 0);
    animated_ = wanted.preset.threeD;
    video_ = wanted.avatar;

    // An active profile brings its own host and voice. It is kept when the request names neither,
    // and only the idle style is passed on to it; otherwise the profile is chosen anew.
    if (currentProfile() && !hasKey(params, "host") && !hasKey(params, "voice")) {
        if (const auto style = textAt(params, "style"))
            hostProfiles_->setIdleStyle(*style);
        idle();
    } else {
        chooseProfile();
    }
    for (auto* stage : stages()) {
        if (stage->drawing())
            stage->drawing()->renderer().style = wanted.portrait;
    }
}

Reply PracticeRoom::saveFavorite()
{
    configuration(displayedHost()).preset.remember(displayedHost());
    return succeed();
}

Reply PracticeRoom::restoreFavorite()
{
    const auto favorite = ConversationPreset::favorite(displayedHost());
    // Going through configure repeats its checks, so a favorite whose voice has since been removed
    // is refused instead of applied.
    return favorite ? configure(presetFields(*favorite)) : refuse(Refusal::unavailable);
}

Reply PracticeRoom::controlPanel(const Json& params)
{
    const auto verb = textAt(params, "action");
    const auto page = textAt(params, "page");
    // Opening needs exactly an action and a known page, while close and status take the action
    // alone. All three end in the same report, so status needs no branch of its own. The page is
    // dereferenced below only because parsing succeeded here.
    if (verb == "open" && params.size() == 2 && ControlPanel::pageWords.parse(page)) {
        if (hasSheet() || maintaining() || feedActive())
            return refuse(Refusal::busy);
        toForeground();
        showPanel(*page);
    } else if (!isOneOf(verb, "close", "status") || params.size() != 1) {
        return refuse(Refusal::invalid);
    } else if (verb == "close") {
        drawer_->close();
    }

    const bool open = !drawer_->isHidden();
    return succeed({{"open", open},
                    {"page", open ? ControlPanel::pageWords.word(drawer_->page()) : QString("none")},
                    {"badge", updates_->hasBadge()},
                    {"busy", maintaining()}});
}

Reply PracticeRoom::gpuTool(const ControlCall& call)
{
    if (call.is("gpu_status") && !call.params.empty())
        return refuse(Refusal::invalid);
    Reply reply = call.is("gpu_status") ? gpuControls().status() : gpuControls().configure(call.params);
    if (!succeeded(reply))
        return reply;

    if (call.is("gpu_configure"))
        liveFeed().mark("gpu");
    reply["renderedFPS"] = previewFPS();
    reply["voiceTiming"] = Json::object();
    // Timings are shown only to the controller paired with the running conversation; any other
    // chat gets the empty object set above.
    if (live_ && call.holds(pairedController_)) {
        for (const auto& [name, milliseconds] : voiceTiming_)
            reply["voiceTiming"][name.toStdString()] = milliseconds;
    }
    refreshGraph();
    return reply;
}

// Wraps a condition so that it can be asked again at any later moment. The server's id is captured
// now, so if the server comes back under another id the old condition stays false, even for the
// same peer. The caller's own condition is evaluated last, after the connection and the selected
// chat have been confirmed.
std::function<bool()> PracticeRoom::whileConnected(const Peer& peer, std::function<bool()> condition)
{
    return lifetime_.guard([this, peer, condition = std::move(condition), instance = localServer_->id()] {
        return instance && localServer_->id() == instance && !shuttingDown_ && isSelectedChat(peer) && condition();
    });
}

Reply PracticeRoom::settingsTool(const ControlCall& call)
{
    if (call.is("branding")) {
        // Whether the call merely reads is fixed now, but the state of the room is looked up each
        // time. A change already under way therefore loses its authorization when a conversation,
        // feed or device starts.
        const auto undisturbing = [this, reads = call.verb() == "status"] {
            return reads || (!live_ && !feedActive() && !devices_->isOn());
        };
        return branding().dispatch(call.params,
                                   {.idle = !routeBusy(), .authorized = whileConnected(*call.peer, undisturbing)});
    }
    if (call.is("receiver_audio")) {
        // Asked again on each check, so choosing another meeting route withdraws the
        // authorization.
        const auto usesWorkplace = [this] { return meetingRoutes_->preferred().id == "zoom_workplace"; };
        return receiver().dispatch(call.params, *call.peer, !routeBusy(), whileConnected(*call.peer, usesWorkplace));
    }
    return liveTool(call);
}

} // namespace sollerin
