/*
 * Gives the stages of the practice room their avatar, as a drawing, a rig or a portrait refreshed
 * with still pictures. configureRigs() sets up the first two, and their failure callbacks record
 * the failure and turn to the still picture instead. render() repeats itself through a timer for
 * as long as its number equals serial_, so raising serial_ ends an old loop and drops its frame in
 * flight. playMotion() keeps the score with a weak reference to its clock, which lets a renderer
 * that arrives late join the speech already playing.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarPlaybackClock.h"
#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/LocalPreview.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/voices/ProfileRigPreparation.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto lipSyncInterval = 80ms;
constexpr double stillPictureSeconds = 3;

// An absent interval means that the picture should not move.
struct Still {
    QImage image;
    std::optional<double> interval;
};

} // namespace

void PracticeRoom::configureRigs()
{
    // The shut-down refreshes the controls as it stops things, and must not bring renderers back.
    if (shuttingDown_)
        return;
    for (auto* stage : stages()) {
        configureDrawing(*stage);
        configureRig(*stage);
    }
}

void PracticeRoom::configureDrawing(PracticeStage& stage)
{
    const auto host = wantsDrawing() ? std::optional(displayedHost()) : std::nullopt;
    // A renderer prepared in advance goes to the main stage alone, and only if it was made for the
    // host now displayed and no profile change is pending. The exchange below gives it away once.
    const bool prepared =
        &stage == stage_ && pendingRenderer_ && pendingRenderer_->host() == host && !hostProfiles_->pending();
    stage.configureDrawing(host, prepared ? std::exchange(pendingRenderer_, nullptr) : nullptr,
                           act(&PracticeRoom::drawingFailed));

    // The drawing may be new, so it is handed the present eyes, face and speech. Without this it
    // would stay still until the next playMotion().
    if (const auto& drawing = stage.drawing()) {
        drawing->setEyesClosed(heldClosed_);
        drawing->facePose = lifetime_.guard([this] { return faceValues_; });
        if (const auto clock = playingClock())
            drawing->play(timed_->score, clock);
    }
}

void PracticeRoom::configureRig(PracticeStage& stage)
{
    const auto host = wantsRig() ? std::optional(displayedHost()) : std::nullopt;
    stage.configureRig(host, &stage == stage_ ? rigPreparation_->take(currentProfile()) : nullptr,
                       lifetime_.guard([this, &stage](bool ready) { rigReported(stage, ready); }));

    if (const auto& rig = stage.rig()) {
        rig->setEyesClosed(heldClosed_);
        rig->updateFace(faceValues_);
    }
}

// This may be called from inside a refresh, so the one that shows the still waits for a later turn.
void PracticeRoom::drawingFailed()
{
    // The exchange lets one report through. Further ones are ignored until retryRenderers() clears
    // the flag.
    if (shuttingDown_ || std::exchange(failedDrawing_, true))
        return;
    ++serial_;
    postToMain(lifetime_.guard([this] {
        // A retry or the shut-down may have come between the post and this turn. The serial is
        // also read here and not captured, so a raise in the meantime does not make this render
        // stale.
        if (!failedDrawing_ || shuttingDown_)
            return;
        updateControls();
        render(serial_);
    }));
}

void PracticeRoom::rigReported(PracticeStage& stage, bool ready)
{
    if (shuttingDown_)
        return;
    if (!ready) {
        failedRig_ = true;
        ++serial_;
    }
    // A rig can become ready in the middle of a sentence. It then starts at the clock's present
    // time: if 1.2 seconds have played, it begins there and not at zero.
    if (const auto clock = playingClock(); clock && stage.rig())
        stage.rig()->play(timed_->score, clock->currentTime(), clock);
    updateControls();
    if (!ready)
        renderStill();
}

void PracticeRoom::changeStyle()
{
    const int segment = dimension_->selected();
    // After a refusal the control is put back to the style that is really shown.
    if (segment < 0 || !setIdleStyle(segment == 1 ? "3d" : "2d"))
        dimension_->setSelected(shows3D() ? 1 : 0);
}

bool PracticeRoom::setIdleStyle(const QString& style)
{
    // A word other than the two styles counts as unavailable.
    const bool available = style == "3d" ? AvatarStage::available() : style == "2d" && PortraitRenderer::available();
    const bool busy = shuttingDown_ || live_ || feedActive() || devices_->isOn() || pendingHandoff_ ||
                      hostProfiles_->pending() || hasSheet();
    if (!available || busy || !personalChat())
        return false;

    const auto profile = currentProfile();
    // A profile with another style has to be changed by hostProfiles_. Its answer is returned, and
    // neither animated_ nor the stored preference is touched here.
    if (profile && profile->style != style)
        return hostProfiles_->setIdleStyle(style);

    animated_ = style == "3d";
    // The choice is stored only when no profile decides the style, and a check must not alter the
    // user's preference.
    if (!profile && !settings_.checkingRoom)
        Defaults::standard().set("studioPrefers3D.v2", animated_);
    retryRenderers();
    updateControls();
    renderStill();
    return true;
}

void PracticeRoom::chooseMode()
{
    if (live_)
        return;
    revokeHandoff();
    retryRenderers();
    showing_ = !personalChat();
    idle();
    if (!personalChat() && !ready_ && version_ == 0)
        requestSlide();
    renderStill();
}

void PracticeRoom::retryRenderers()
{
    failedDrawing_ = false;
    failedRig_ = false;
    // Loops under the old number end here: after a raise from 4 to 5, a timer that calls render(4)
    // returns at once. The caller has to start a new loop, as renderStill() does.
    ++serial_;
}

void PracticeRoom::renderStill()
{
    if (!settings_.checkingRoom)
        render(serial_);
}

void PracticeRoom::render(std::int64_t serial)
{
    const auto scene = Scene::from(sceneWordOf(displayedHost()));
    // Returning here arms no timer, so the loop stays ended until something calls render() again,
    // for instance after the main stage is no longer live.
    if (!video_ || shuttingDown_ || serial != serial_ || stage_->isLive() || !scene)
        return;

    // The scene and the eyes are copied now, because the drawing runs on renderQueue_ while the
    // room may change. The renderer is created on that queue too.
    const auto draw = [this, scene = *scene, eyesClosed = heldClosed_] {
        if (!renderer_)
            renderer_ = std::make_unique<LocalPreview>();
        // Without an interval the time is fixed at 0, so repeated still pictures do not jump
        // between poses.
        const auto interval = LocalPreview::interval(renderer_->engine() == "cpu", SystemConditions::current());
        return Still{renderer_->frame(interval ? uptime() : 0, scene, eyesClosed).value_or(QImage()), interval};
    };
    renderQueue_.async(draw, lifetime_.guard([this, serial](const Still& still) {
        // The serial may have been raised while the frame was drawn, and an outdated picture must
        // not replace a newer one.
        if (serial != serial_ || shuttingDown_)
            return;
        if (still.image.isNull()) {
            toggleVideo();
            return showProblem("Avatar unavailable. Slide controls still work.");
        }
        for (auto* stage : stages())
            stage->portrait()->setImage(still.image);
        // In the background with no viewer, the loop slows to one picture in three seconds,
        // whatever interval the renderer asks for.
        const bool seen = !background_ || viewer_;
        const double delay = seen ? still.interval.value_or(stillPictureSeconds) : stillPictureSeconds;
        stillTimer_.once(Seconds(delay), [this, serial] { render(serial); });
    }));
}

void PracticeRoom::playMotion(const Json& score, const std::shared_ptr<AvatarPlaybackClock>& clock)
{
    // The previous score and its timer have to go first, or the old timer would go on beside the
    // new motion.
    stopMotion();
    timed_ = TimedScore{score, clock};
    for (auto* stage : stages()) {
        if (stage->rig())
            stage->rig()->play(score, clock->currentTime(), clock);
        if (stage->drawing())
            stage->drawing()->play(score, clock);
    }
    if (!wantsRig())
        return;

    // A page keeps time by itself, and drifts from the sound unless it is told.
    syncTimer_.repeat(lipSyncInterval, [this] {
        // This timer also notices the end of the sound. Once the clock has stopped or is gone,
        // stopMotion() clears the score and stops the timer itself.
        const auto playing = playingClock();
        if (!playing)
            return stopMotion();
        for (auto* stage : stages()) {
            if (stage->rig())
                stage->rig()->sync(playing->currentTime());
        }
    });
}

void PracticeRoom::stopMotion()
{
    // The score is dropped first, so a rig that reports ready later finds no clock and does not
    // start an ended speech.
    timed_.reset();
    syncTimer_.stop();
    for (auto* stage : stages()) {
        if (stage->rig())
            stage->rig()->stop();
        if (stage->drawing())
            stage->drawing()->stop();
    }
}

std::shared_ptr<AvatarPlaybackClock> PracticeRoom::playingClock() const
{
    // The room does not keep the clock alive. A clock that its owner released and one that is not
    // playing both count as none.
    const auto clock = timed_ ? timed_->clock.lock() : nullptr;
    return clock && clock->isPlaying() ? clock : nullptr;
}

} // namespace sollerin
