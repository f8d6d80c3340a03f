/*
 * Connects the room to the live feed: profile changes, facial cues, paid access and diagnostics.
 * During a feed a profile change has two stages. warmLiveProfile() gets a renderer or rig ready
 * and reports through prepared(); commitLiveProfile() later puts the host on stage and confirms
 * it, or abandonLiveProfile() discards the preparation. The stages share the pending profile in
 * hostProfiles_, pendingRenderer_ and rigPreparation_, and liveWarmUp_ is revoked to cut off a
 * superseded warm-up.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/FaceContext.h"
#include "Sollerin/avatar/FaceController.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/voices/ProfileRigPreparation.h"
#include "Sollerin/zoom/EmbeddedRoomWindow.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// A renderer that has proved that it can draw the host; null otherwise.
std::shared_ptr<PortraitRenderer> provenRenderer(LocalHost host)
{
    const auto renderer = PortraitRenderer::create(host);
    // Opening is not enough; one test frame must come out before the renderer is returned.
    return renderer && (*renderer)->frame({.reduce = true}) ? *renderer : nullptr;
}

} // namespace

bool PracticeRoom::feedActive() const
{
    return liveFeed_ && liveFeed_->active();
}

void PracticeRoom::wireRealtime()
{
    auto& feed = liveFeed();
    feed.receiver = &receiver();
    feed.onPrepare = lifetime_.guard([this](const HostProfile& profile) { warmLiveProfile(profile); });
    feed.onCommit = lifetime_.guard([this](const HostProfile& profile) { return commitLiveProfile(profile); });
    feed.onAbandon = lifetime_.guard([this](const HostProfile& profile) { abandonLiveProfile(profile); });
    feed.onReveal = lifetime_.guard([this] {
        background_ = false;
        screen_->setBackground(false);
        updateMenu();
    });
    feed.onActiveChanged = lifetime_.guard([this] {
        if (!shuttingDown_)
            updateControls();
    });
    wireRealtimeFace();
    // Paid access, history and the focus hook are wired here only for practiceOnly runs that are
    // neither a personal presentation nor a room check.
    if (!settings_.practiceOnly || settings_.personalPresentation || settings_.checkingRoom)
        return;

    wirePaidAccess();
    // The log notes that the application opened, and whether its last run ended badly.
    if (settings_.embeddedRuntime)
        feed.history();
    // window() is the context object, so Qt drops the connection when the window is destroyed.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, window(),
                     lifetime_.guard([this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive && !shuttingDown_)
                             liveFeed().focusReview();
                     }));
}

void PracticeRoom::wireRealtimeFace()
{
    auto& feed = liveFeed();
    feed.express = lifetime_.guard([this](const std::optional<QString>& cue) {
        if (shuttingDown_)
            return;
        faces_->accompany(cue, faceContext(), uptime());
        updateFacePose();
    });
    feed.fallbackCue = lifetime_.guard([this](const QString& cue) {
        if (shuttingDown_ || !liveFeed().settings().current().fastCues)
            return;
        faces_->accompany(cue, faceContext(), uptime(), true);
        updateFacePose();
    });
    feed.performCue = lifetime_.guard([this](const QString& cue) {
        // The request to faces_ stands last in the condition so that it is not made once shutdown,
        // an open sheet or the feed rules it out. "face" is marked only for an accepted cue.
        if (shuttingDown_ || !liveFeed().performingFace() || hasSheet() ||
            !faces_->requestFromVoice(cue, faceContext(), uptime()))
            return;
        liveFeed().mark("face");
        updateFacePose();
    });
    feed.motion = lifetime_.guard([this](float level) {
        for (auto* stage : stages()) {
            if (stage->drawing())
                stage->drawing()->setLiveLevel(level);
            if (stage->rig())
                stage->rig()->post({{"type", "liveLevel"}, {"value", level}});
        }
        refreshCameraOverlay();
    });
}

void PracticeRoom::wirePaidAccess()
{
    liveFeed().budget().openAllowance = act(&PracticeRoom::editMonthlyAccess);
    paidAccess().panel().attention = lifetime_.guard([this](ui::Button* button) {
        if (shuttingDown_)
            return;
        if (button)
            attention_.show(button, newUuidText());
        else
            attention_.clear();
    });
    liveFeed().revokeDelegation = lifetime_.guard([this] {
        if (const auto client = paidAccess().running(); client && !paidAccess().revoke(*client, feedStopper()))
            help_->setText("Paid voice stopped. Keychain removal is pending.");
    });
}

std::function<void()> PracticeRoom::feedStopper()
{
    return lifetime_.guard([this] { liveFeed().stop(); });
}

void PracticeRoom::stopFeed()
{
    liveFeed().stop();
    EmbeddedRoomWindow::shared().stop();
}

void PracticeRoom::editLiveBudget()
{
    if (canEditPersonalChat() && !hasSheet())
        liveFeed().budget().open(window());
}

void PracticeRoom::editMonthlyAccess()
{
    const QString client = selectedClientWord();
    // The client is captured when the review is requested, so choosing another one meanwhile makes
    // this false. review() receives the same test as a guarded callback.
    const auto stillFitting = [this, client] {
        return canEditPersonalChat() && selectedClientWord() == client && !devices_->isOn() && !feedActive();
    };
    if (settings_.practiceOnly && !settings_.checkingRoom && !hasSheet() && !macRequest_ && stillFitting())
        paidAccess().review(client, window(), lifetime_.guard(stillFitting));
}

void PracticeRoom::toggleDiagnostics(const Reply& status)
{
    const auto revision = integerAt(status, "revision");
    const auto enabled = boolAt(status, "enabled");
    if (!revision || !enabled)
        return;
    // *enabled is the state before the change: a status with enabled true sends false, and success
    // then reports diagnostics as off. The revision goes back as it came in the status.
    if (!succeeded(
            liveFeed().history().dispatch({{"action", "configure"}, {"enabled", !*enabled}, {"revision", *revision}})))
        help_->setText("Could not change diagnostics. Recheck local storage.");
    else if (*enabled)
        help_->setText("Local diagnostics are off and cleared.");
    else
        help_->setText("Local timing and status only · 7 days · No meeting content.");
}

std::optional<HostProfile> PracticeRoom::liveIdentity(PendingProfile pending) const
{
    return hostProfiles_->liveIdentity(
        {.displayed = displayedHost(), .animated = animated_, .allowPending = pending == PendingProfile::allowed});
}

void PracticeRoom::warmLiveProfile(const HostProfile& profile)
{
    // Revoked first so that a late result from an earlier warm-up cannot answer for this one.
    liveWarmUp_.revoke();
    pendingRenderer_.reset();
    auto finish = liveWarmUp_.guard([this, profile](bool ready) {
        if (hostProfiles_->pending() != profile)
            return;
        liveFeed().prepared(profile, ready);
        refreshCameraOverlay();
    });

    // Without video there is nothing to film, so even an unwarmed profile is reported ready at
    // once.
    if (!video_ || stageCanFilm(profile))
        return finish(true);
    if (profile.style == "3d")
        return rigPreparation_->warm(profile, stage_->portrait(), finish);
    // The test drawing runs on the queue with its own copy of the host. The renderer is stored
    // before finish() runs, so that commitLiveProfile() can find it.
    renderQueue_.async([host = profile.avatarHost()] { return provenRenderer(host); },
                       liveWarmUp_.guard([this, finish](std::shared_ptr<PortraitRenderer> renderer) mutable {
                           pendingRenderer_ = std::move(renderer);
                           finish(pendingRenderer_ != nullptr);
                       }));
}

// The worker has already taken the new name, so the switch counts only if the new host is really on the stage.
bool PracticeRoom::commitLiveProfile(const HostProfile& profile)
{
    const bool warmed = profile.style == "3d" ? rigPreparation_->readyFor(profile)
                                              : pendingRenderer_ && pendingRenderer_->host() == profile.avatarHost();
    const auto canFilm = [&] { return !video_ || stageCanFilm(profile); };
    // Warming is not required if the stage can already do the job: with video off, an unwarmed
    // profile passes this part; with video on and another host on stage, it fails.
    if (hostProfiles_->pending() != profile || !liveFeed().switchVoiceReady() || (!warmed && !canFilm()))
        return false;

    // Taken before applyVerified(), since afterwards the identity may already be the new one.
    const auto previous = liveIdentity(PendingProfile::allowed);
    // Looks at what the room now shows, not at what was requested; the voice is checked a second
    // time because it may have been lost during the switch.
    const auto isShown = [&] {
        return currentProfile() == profile && displayedHost() == profile.avatarHost() &&
               liveFeed().switchVoiceReady() && canFilm();
    };
    if (hostProfiles_->applyVerified(profile, isShown))
        return true;
    // Falls back to the earlier look only if the failed switch left no active profile.
    if (!hostProfiles_->active() && previous)
        showSelectedProfile(*previous);
    return false;
}

void PracticeRoom::abandonLiveProfile(const HostProfile& profile)
{
    // The warm-up is cut off before its renderer and rig are dropped, so that a late finish cannot
    // report them as ready.
    liveWarmUp_.revoke();
    pendingRenderer_.reset();
    rigPreparation_->cancel();
    hostProfiles_->noteUnavailable(profile);
    refreshCameraOverlay();
}

} // namespace sollerin
