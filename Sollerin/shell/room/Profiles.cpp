/*
 * Moves the room from one host profile to another. A request enters at prepareProfile(), which
 * passes it to a running feed, applies it at once, or first warms a replacement 3D rig and lets
 * finishWarmUp() settle the outcome. Outside a feed, a profile is applied through
 * requestProfileAtBoundary(), where a live session may have to accept the new host.
 * showSelectedProfile() brings the room's state and widgets into line, while chooseProfile() drops
 * the selection when no session is live.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/voices/ProfileRigPreparation.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// Both halves must be there, a voice and a way to draw. The system engine passes only if a voice
// exists for the profile's host, and a style other than "2d" is checked against AvatarStage.
bool canRun(const HostProfile& profile)
{
    const bool speaks = profile.engine() == VoiceEngine::system ? voiceOf(profile.voiceHost()).has_value()
                                                                : isInstalled(profile.engine());
    return speaks && (profile.style == "2d" ? PortraitRenderer::available() : AvatarStage::available());
}

} // namespace

void PracticeRoom::wireProfiles()
{
    hostProfiles_->supports = canRun;
    hostProfiles_->request = lifetime_.guard([this](const HostProfile& profile) { return prepareProfile(profile); });
    hostProfiles_->onApplied = lifetime_.guard([this](const HostProfile& profile) { showSelectedProfile(profile); });
}

bool PracticeRoom::stageCanFilm(const HostProfile& profile) const
{
    if (profile.style != "3d")
        return stage_->drawing() && stage_->drawing()->renderer().host() == profile.avatarHost();
    const auto& rig = stage_->rig();
    return rig && rig->host() == profile.avatarHost() && rig->cameraAvailable();
}

// True means that the request was accepted, not that the profile is on show: it is also returned
// while a rig is still loading or a session keeps its own host.
bool PracticeRoom::prepareProfile(const HostProfile& profile)
{
    if (!personalChat() || shuttingDown_ || hasSheet())
        return false;
    if (feedActive())
        return hostProfiles_->active() != profile && !settings_.checkingRoom && liveFeed().propose(profile);
    revokeHandoff();

    // A page takes seconds to load, and the webcam must not show a blank host meanwhile.
    const bool filming = video_ && devices_->active().contains(DeviceSelection::webcam);
    // With the webcam on and another host's rig on stage, a "3d" profile gives true; with the
    // webcam off it gives false and goes straight to the boundary.
    const bool needsWarm = profile.style == "3d" && filming && !stageCanFilm(profile);
    if (!rigPreparation_->canReplace(requestedLiveProfile_, profile, needsWarm))
        return false;
    if (!needsWarm) {
        rigPreparation_->cancel();
        return requestProfileAtBoundary(profile);
    }
    // A repeated request joins the warm-up already under way: it returns true until a frame is
    // ready, then tries to apply.
    if (rigPreparation_->profile() == profile)
        return !rigPreparation_->frameReady() || requestProfileAtBoundary(profile);

    rigPreparation_->warm(profile, stage_->portrait(),
                          lifetime_.guard([this, profile](bool ready) { finishWarmUp(profile, ready); }));
    return true;
}

void PracticeRoom::finishWarmUp(const HostProfile& profile, bool ready)
{
    // A result for a profile that is no longer desired is dropped. A ready rig that the boundary
    // refuses falls through and is treated like a failed one.
    if (hostProfiles_->desired() != profile || (ready && requestProfileAtBoundary(profile)))
        return;
    rigPreparation_->cancel();
    if (hostProfiles_->desired() != profile)
        return;

    hostProfiles_->noteUnavailable(profile);
    if (requestedLiveProfile_ == profile) {
        requestedLiveProfile_.reset();
        if (const auto session = live_)
            session->end("The prepared avatar became unavailable during the profile change. Conversation stopped.");
    }
    detail_->setText("The replacement avatar could not supply a frame. Your previous profile is still in use.");
}

bool PracticeRoom::requestProfileAtBoundary(const HostProfile& profile)
{
    if (!live_) {
        hostProfiles_->didApply(profile);
        return true;
    }
    // Any other session keeps its host; the profile stays pending until the room is idle again.
    if (!pairedProfileSession_)
        return true;

    // Set before the install so that the request is on record while the session handles it, and
    // put back if the session refuses.
    auto previous = std::exchange(requestedLiveProfile_, profile);
    if (std::shared_ptr(live_)->installHostProfile(profile))
        return true;
    requestedLiveProfile_ = std::move(previous);
    return false;
}

// The copy matters: resetting requestedLiveProfile_ below would destroy a profile passed by
// reference from it.
void PracticeRoom::showSelectedProfile(HostProfile profile)
{
    voiceTiming_.clear();
    revokeHandoff();
    requestedLiveProfile_.reset();
    stopMotion();

    profile_->setCurrentIndex(std::to_underlying(profile.avatarHost()));
    retryRenderers();
    animated_ = profile.style == "3d";
    feed_->setProfileDisplayName(profile.displayName);
    for (auto* stage : stages()) {
        stage->portrait()->setImage({});
        stage->status(livePhase(), profile.displayName);
    }
    if (!live_)
        outcome_->setText("Talk to " + profile.displayName);
    updateControls();
    renderStill();
    refreshGraph();
}

void PracticeRoom::chooseProfile()
{
    if (live_)
        return;
    revokeHandoff();
    if (personalChat()) {
        rigPreparation_->cancel();
        hostProfiles_->clearSelection();
    }
    feed_->setProfileDisplayName(displayName());
    retryRenderers();
    for (auto* stage : stages())
        stage->portrait()->setImage({});
    idle();
    renderStill();
}

} // namespace sollerin
