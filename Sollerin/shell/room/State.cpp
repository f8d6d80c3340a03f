/*
 * Works out the room's present state from its controls, settings, saved defaults and stages,
 * without changing any of them. Most answers about identity and voice start at currentProfile:
 * with a profile they come from it, without one they fall back to the host picked in the list. The
 * engine and voice answers build on that, and the preview answers add what the stages are showing.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/avatar/RenderStats.h"
#include "Sollerin/avatar/Scene.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/voices/HostProfiles.h"
#include "platform/ui/Kit.h"

namespace sollerin {

bool PracticeRoom::personalChat() const
{
    return mode_->selected() == 1;
}

bool PracticeRoom::hasSheet() const
{
    return ui::attachedSheet(window()) != nullptr;
}

LocalHost PracticeRoom::displayedHost() const
{
    // Index 1 is one host and any other index, including -1 for no selection, gives the other.
    // selectedClient works the same way.
    return profile_->currentIndex() == 1 ? LocalHost::zudiva : LocalHost::divu;
}

ChatClient PracticeRoom::selectedClient() const
{
    return provider_->currentIndex() == 1 ? ChatClient::claude : ChatClient::codex;
}

// Empty outside personal chat and in a personal presentation, even if a profile is active, so
// name, memory, engine and voice then follow the displayed host.
std::optional<HostProfile> PracticeRoom::currentProfile() const
{
    return personalChat() && !settings_.personalPresentation ? hostProfiles_->active() : std::nullopt;
}

QString PracticeRoom::displayName() const
{
    const auto profile = currentProfile();
    return profile ? profile->displayName : nameOf(displayedHost());
}

QString PracticeRoom::memoryProfile() const
{
    const auto profile = currentProfile();
    return profile ? profile->id : localHostWords.word(displayedHost());
}

VoiceEngine PracticeRoom::engine() const
{
    // A preview engine overrides both the profile and the saved choice while it is set.
    if (previewEngine_)
        return *previewEngine_;
    const auto profile = currentProfile();
    return profile ? profile->engine() : resolved(voiceEngineChoice(displayedHost()));
}

bool PracticeRoom::engineReady() const
{
    const auto current = engine();
    // The system engine needs an actual voice to speak with; the others need only be installed.
    return current == VoiceEngine::system ? effectiveVoice().has_value() : isInstalled(current);
}

bool PracticeRoom::voiceUsable() const
{
    const bool speaks = personalChat() ? engineReady() : voiceOf(displayedHost()).has_value();
    return speaks && Scene::from(sceneWordOf(displayedHost()));
}

std::optional<SystemVoice> PracticeRoom::effectiveVoice() const
{
    const auto profile = currentProfile();
    return profile ? voiceOf(profile->voiceHost()) : selectedVoice(displayedHost());
}

std::optional<SystemVoice> PracticeRoom::selectedVoice(LocalHost host) const
{
    const auto chosen = Defaults::standard().text("studio2D.voice." + localHostWords.word(host));
    // The saved choice counts only in 2D. In 3D, or with nothing saved, the host's default voice
    // is used.
    if (shows3D() || !chosen)
        return AvatarStage::voice(host);

    // A chosen voice that is gone is reported, never quietly replaced by another.
    const auto voices = AvatarStage::voices(host);
    const auto found = std::ranges::find(voices, *chosen, &SystemVoice::identifier);
    return found == voices.end() ? std::nullopt : std::optional(*found);
}

std::optional<VoicePhase> PracticeRoom::livePhase() const
{
    return live_ ? std::optional(live_->phase()) : std::nullopt;
}

// This and wantsDrawing test shows3D in opposite senses, so at most one of them is true.
bool PracticeRoom::wantsRig() const
{
    return personalChat() && shows3D() && !settings_.checkingRoom && AvatarStage::available();
}

bool PracticeRoom::wantsDrawing() const
{
    return personalChat() && !shows3D() && !failedDrawing_ && !settings_.checkingRoom && PortraitRenderer::available();
}

bool PracticeRoom::previewReady() const
{
    return video_ && personalChat() && !failedDrawing_ && stage_->isLive();
}

std::optional<double> PracticeRoom::previewFPS() const
{
    if (!previewReady())
        return std::nullopt;
    // The rig's measurement is preferred; the drawing is asked only when there is no rig or it has
    // measured nothing yet.
    auto measured = stage_->rig() ? stage_->rig()->measuredFPS() : std::nullopt;
    if (!measured && stage_->drawing())
        measured = stage_->drawing()->measuredFPS();
    return RenderStats::rate(measured);
}

// The main stage, plus the viewer's stage while that window is open. Loops over this list keep the
// two alike.
PracticeRoom::Stages PracticeRoom::stages() const
{
    return attendee_ ? Stages{stage_, attendee_} : Stages{stage_};
}

} // namespace sollerin
