/*
 * Handles the practice slide, the avatar's on and off switch and the separate viewer window. A
 * slide is fetched on renderQueue_ and installed on both stages if it still answers the latest
 * request. The viewer gets a second stage, attendee_, which starts as a copy of the main one and
 * afterwards receives updates through stages() until viewerClosed lets it go.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/listening/PracticeSlide.h"
#include "Sollerin/shell/CameraOverlayView.h"
#include "Sollerin/shell/PracticeStage.h"
#include "platform/ui/Kit.h"

namespace sollerin {

void PracticeRoom::requestSlide()
{
    ready_ = false;
    // Marks this request as the latest. If request 4 is still running when newWord starts request
    // 5, the reply to 4 finds version_ at 5 and is dropped.
    const auto version = ++version_;
    for (auto* stage : stages())
        stage->slide()->setImage({});
    showStatus("Checking the local slide receiver…");
    updateControls();

    // The word is copied into the task, so the work on the queue does not read the room's members.
    const auto exchange = [word = word_]() -> std::optional<QImage> {
        const auto slide = PracticeSlide::receive(word);
        // A received slide still counts as missing unless the SDK chat is installed and the probed
        // SDK is the expected version.
        return sdkChatInstalled() && probeSDK() == sdkVersion ? slide : std::nullopt;
    };
    renderQueue_.async(exchange, lifetime_.guard([this, version](const std::optional<QImage>& slide) {
        if (version != version_ || shuttingDown_)
            return;
        if (slide)
            return install(*slide);
        // In personal chat a missing slide is passed over without a message, but the refresh
        // button comes back in either mode.
        if (!personalChat())
            showProblem("Slide unavailable. Try New word or switch to Personal chat.");
        refresh_->setEnabled(true);
    }));
}

void PracticeRoom::install(const QImage& slide)
{
    for (auto* stage : stages()) {
        stage->slide()->setImage(slide);
        stage->slide()->setAccessibleName("Test word " + word_);
    }
    ready_ = true;
    updateControls();
}

void PracticeRoom::toggleSlide()
{
    if (!ready_)
        return;
    showing_ = !showing_;
    updateControls();
}

void PracticeRoom::newWord()
{
    if (live_)
        return;
    word_ = PracticeSlide::choose(word_);
    showing_ = true;
    requestSlide();
}

void PracticeRoom::toggleVideo()
{
    // Devices are stopped before video_ flips, and only when the webcam is active and the avatar
    // is being switched off.
    if (video_ && devices_->active().contains(DeviceSelection::webcam))
        devices_->stop("Pausing the avatar stopped virtual devices.");
    video_ = !video_;
    ++serial_;
    updateControls();
    renderStill();
}

void PracticeRoom::viewerAction()
{
    // With a viewer open the button closes it, and viewerClosed does the rest of the cleanup.
    if (viewer_) {
        viewer_->close();
        return;
    }

    const bool shared = settings_.personalPresentation;
    viewer_ = new ui::Window(shared ? "Sollerin™ Screen" : "Sollerin™ · Participant view · Local only", {640, 360},
                             {.miniaturizable = true});
    // Qt deletes the window when it closes, so viewerClosed must clear the pointers to it.
    viewer_->setAttribute(Qt::WA_DeleteOnClose);
    // A shared viewer lets clicks pass through to whatever lies behind it.
    viewer_->setWindowFlag(Qt::WindowTransparentForInput, shared);
    viewer_->willClose = act(&PracticeRoom::viewerClosed);

    attendee_ = viewer_->add(new PracticeStage, {0, 0, 640, 360});
    // The new stage starts empty, so the slide, portrait, layout, status and overlay are brought
    // over before the window is shown.
    attendee_->slide()->setImage(stage_->slide()->image());
    attendee_->slide()->setAccessibleName("Test word " + word_);
    attendee_->portrait()->setImage(stage_->portrait()->image());
    attendee_->arrange({.slide = showing_, .video = video_});
    attendee_->status(livePhase(), displayName());
    attendee_->cameraOverlay()->update(displayName(), *feed_);

    pop_->setTitle("Close viewer");
    viewer_->present();
    configureRigs();
}

void PracticeRoom::viewerClosed()
{
    // The local copy keeps the session alive through end, even if live_ is cleared meanwhile.
    if (const auto session = live_; session && settings_.personalPresentation)
        session->end("The shared viewer closed. Stop sharing in Zoom too.");
    // attendee_ is emptied first, so stages() no longer offers this stage while its renderers are
    // being disposed.
    if (auto* stage = std::exchange(attendee_, nullptr))
        stage->disposeRenderers();
    viewer_ = nullptr;
    pop_->setTitle("Open viewer");
}

} // namespace sollerin
