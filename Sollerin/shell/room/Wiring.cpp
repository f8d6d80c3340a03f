/*
 * Gives the device controller and the meeting signals their callbacks into the room. The callbacks
 * read the room at the time of the call, so a change of host, client or session needs no new
 * wiring. Camera frames take the path through provideFrame, which answers with the private stage's
 * picture when it has one and otherwise has the feed render the avatar. News flows back the other
 * way through the changed callbacks, which refresh the controls and the overlay.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/listening/MeetingSignals.h"
#include "Sollerin/listening/MeetingSignalsPanel.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "platform/ui/Kit.h"

namespace sollerin {

void PracticeRoom::wireDevices()
{
    auto& devices = *devices_;
    // Devices may start only from an idle personal chat: a live session, an active feed, an open
    // studio, maintenance or a shutdown rules it out.
    devices.canStart = lifetime_.guard([this] {
        return personalChat() && !live_ && !feedActive() && !studio_ && !maintaining() && !shuttingDown_ &&
               !settings_.checkingRoom;
    });
    devices.interruptionMode = lifetime_.guard([this] { return interruptionModeWords.word(interruptionPreference_); });
    devices.handoffIdentity = lifetime_.guard([this] {
        const auto& signals = *meetingSignals_;
        // The agent is shown only if the overlay as a whole is on as well as its own flag; the
        // model flag is passed on as it is.
        return std::optional(DeviceController::Identity{
            displayName(), signals.overlayEnabled() && signals.overlay().showAgent, signals.overlay().showModel});
    });
    devices.handoverAttention = lifetime_.guard([this](QWidget* button) {
        if (!settings_.checkingRoom && !shuttingDown_)
            attention_.show(button, deviceRequest_.toString());
    });
    devices.handoffClient = lifetime_.guard([this]() -> std::optional<QString> {
        // No client is offered without a running local server, or when the peer being set up is
        // not the selected chat. With no such peer, the selection alone decides.
        if (!personalChat() || settings_.personalPresentation || !localServer_->id() ||
            (setupPeer_ && !isSelectedChat(*setupPeer_)))
            return std::nullopt;
        return title(selectedClient());
    });
    devices.grantHandoff = lifetime_.guard([this](const std::shared_ptr<DeviceAudio>& route, bool manageMic) {
        return armHandoff(route, setupPeer_, manageMic);
    });
    devices.revokeHandoff = lifetime_.guard([this] {
        // The live grant is cleared before the handoff itself is revoked.
        setLiveGrant(std::nullopt);
        revokeHandoff();
    });

    devices.hasAvatar = lifetime_.guard([this] { return video_ && stage_->isLive(); });
    // The two counters are added so that a step in either the avatar feed or the private stage
    // changes the result.
    devices.frameGeneration = lifetime_.guard([this] { return feed_->generation() + workspace_->generation(); });
    devices.frame = lifetime_.guard([this](DeviceController::FrameCompletion done) { provideFrame(std::move(done)); });
    // The sentence serves both as the session's closing reason and as the help text, which is set
    // even when no session is live.
    devices.interrupt = lifetime_.guard([this](const QString& sentence) {
        if (const auto session = live_)
            session->end(sentence);
        help_->setText(sentence);
    });
    devices.changed = lifetime_.guard([this](const QString& summary) {
        if (shuttingDown_)
            return;
        devicesButton_->setTitle(summary);
        updateControls();
        updateMenu();
    });
}

// Each path through here, and through the render callback, calls the completion once, with nothing
// when there is no frame to send.
void PracticeRoom::provideFrame(std::function<void(std::optional<QByteArray>)> completion)
{
    if (!video_ || shuttingDown_)
        return completion(std::nullopt);
    // The private stage's frame takes precedence, and the avatar is then not rendered at all.
    if (workspace_->cameraFrame())
        return completion(workspace_->cameraFrame());

    // The overlay and name are brought up to date first, because the render that follows draws on
    // the feed's current state.
    refreshCameraOverlay();
    feed_->setProfileDisplayName(displayName());
    // A frame of one host must never go out under the name of the next.
    feed_->render(stage_->drawing(), stage_->rig(),
                  lifetime_.guard([this, before = currentProfile(),
                                   completion = std::move(completion)](std::optional<QByteArray> frame) {
                      // The private stage may have produced a frame while the avatar was
                      // rendering, so it is asked again and still comes first.
                      if (workspace_->cameraFrame())
                          completion(workspace_->cameraFrame());
                      else
                          completion(currentProfile() == before ? std::move(frame) : std::nullopt);
                  }));
}

void PracticeRoom::wireSignals()
{
    auto& signals = *meetingSignals_;
    signals.canSetModel = lifetime_.guard([this] { return live_ && live_->pairedAssistantTitle(); });
    // Both the placement and the badge must be known; with either missing there is no measurement
    // to report.
    signals.measuredPlacement = lifetime_.guard([this]() -> std::optional<MeetingSignals::Placement> {
        const auto placement = feed_->badgePlacement();
        const auto badge = feed_->signalBadge();
        if (!placement || !badge)
            return std::nullopt;
        return MeetingSignals::Placement{badgeInfo(*badge).rawValue, badgeCornerWords.word(placement->corner),
                                         placement->width};
    });
    signals.applyLive = lifetime_.guard([this](const QString& id) {
        const auto session = live_;
        // Without a session the signal is refused as unavailable and not kept for later.
        return session ? session->applyMeetingSignal(id) : refuse(Refusal::unavailable);
    });
    signals.changed = act(&PracticeRoom::refreshCameraOverlay);

    signalsPanel().addressing = lifetime_.guard([this] { return addressingText(); });
    signalsPanel().openAddressing = act(&PracticeRoom::openDevices);
}

QString PracticeRoom::addressingText() const
{
    // Without a session the status is a null Json, no mode matches and the closing advice is
    // returned.
    const auto status = live_ ? live_->addressingStatus() : Json();
    const auto mode = textAt(status, "activeAddressMode");
    // The narrower contextual case must be tested first, since the next test accepts contextual
    // mode with or without the hint.
    if (mode == "contextual" && boolAt(status, "activeSoloDyadHint") == true)
        return "Contextual addressing · One human and one AI confirmed";
    if (mode == "contextual")
        return "Contextual addressing · Require clear evidence";
    if (mode == "named")
        return "Name-addressed questions · One human and one AI confirmed";
    return "Choose who the AI answers in Addressing. Start a solo session to apply conversation signals.";
}

} // namespace sollerin
