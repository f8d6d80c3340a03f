/*
 * Carries the phases of the live conversation into the rest of the room. observePracticeState
 * hooks the session's callbacks, and showPhase then passes each phase to the workspace, the
 * stages, the menu and the microphone line. On the finished phase endDelegation runs first, so the
 * widgets are drawn without the old grant. signalState reads the same session and the devices into
 * one snapshot.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr QColor checkZoomColor{180, 35, 51};
constexpr QColor raisedHandColor{145, 80, 25};

IdSet idsAt(const Json& status, const char* key)
{
    const QStringList ids = textListAt(status, key).value_or(QStringList());
    return {ids.begin(), ids.end()};
}

} // namespace

void PracticeRoom::observePracticeState()
{
    // Shared by the two callbacks, which outlive this function, and new for each session. It keeps
    // the first moment of listening, so warming up does not count and a later return to listening
    // does not restart the clock.
    const auto firstListening = std::make_shared<std::optional<double>>();
    live_->onPracticeState = whileLive([this, firstListening](VoicePhase phase) {
        if (phase == VoicePhase::listening && !*firstListening)
            *firstListening = uptime();
        showPhase(phase);
    });
    live_->onPersonalEnd = whileLive([this, firstListening](Diagnostics::Reason reason) {
        // A session that never listened counts as 0, and fractions are cut off: from 100.5 to
        // 163.2 gives 62.
        const auto elapsed = *firstListening ? std::int64_t(uptime() - **firstListening) : 0;
        if (!shuttingDown_ && settings_.embeddedRuntime)
            liveFeed().history().record(Diagnostics::Event::stop, Diagnostics::Source::mac, reason, elapsed);
    });
}

void PracticeRoom::showPhase(VoicePhase phase)
{
    // This copy keeps the session alive until the last line, even if a step in between clears
    // live_.
    const auto session = live_;
    if (phase == VoicePhase::finished)
        endDelegation(*session);
    workspace_->setPaused(isHeld(phase));
    workspace_->updateSignals();

    renderHandoff();
    refreshCameraOverlay();
    updateMenu();
    for (auto* stage : stages())
        stage->status(phase, displayName());
    showMicrophoneLine(*session);
    outcome_->setColor(phase == VoicePhase::hand ? raisedHandColor : ui::color::ink);
}

// Nothing that was granted to the assistant outlives its conversation.
void PracticeRoom::endDelegation(const LiveVoice& session)
{
    // Read before the grant is cleared, because afterwards the room no longer counts as handed
    // over.
    const bool delegated = handedOver();
    if (session.listeningFailure())
        lastHandoffFailure_ = session.listeningFailure();
    localStageOwner_.reset();
    setLiveGrant(std::nullopt);
    revokeHandoff();
    if (!delegated)
        return;

    // Reached after a delegated session only. idle is posted below and not called, so showPhase
    // can finish drawing this phase first.
    devices_->stop("The delegated session ended. All virtual media stopped.");
    screen_->stop();
    // After a solo session the panel stays, to remind the user to mute Zoom.
    if (!session.soloRequested)
        postToMain(whileLive([this] { idle(); }));
}

void PracticeRoom::showMicrophoneLine(const LiveVoice& session)
{
    const VoicePhase phase = session.phase();
    const bool opening = phase == VoicePhase::warmingUp;
    const bool on = phase == VoicePhase::listening || (session.continuousInput() && !opening);

    sound_->setColor(on ? ui::color::accent : ui::color::muted);
    // A finished solo session is tested first, so its reminder wins over the virtual speaker's
    // text and replaces the colour set above.
    if (phase == VoicePhase::finished && session.soloRequested) {
        sound_->setText("App audio stopped · Check Zoom");
        sound_->setColor(checkZoomColor);
    } else if (devices_->active().contains(DeviceSelection::speaker)) {
        sound_->setText(phase == VoicePhase::listening ? "Virtual speaker · Listening" : "Physical mic off");
    } else {
        sound_->setText(on ? "Your microphone is on" : opening ? "Opening your microphone…" : "Microphone off");
    }
}

MeetingSignals::State PracticeRoom::signalState() const
{
    MeetingSignals::State state;
    const auto placement = feed_->badgePlacement();
    state.virtualCamera = video_ && devices_->ready() && devices_->active().contains(DeviceSelection::webcam);
    state.showingOverlay = state.virtualCamera && feed_->signalBadge() && placement && placement->width > 0;
    // Without a running session the camera fields are still reported, and the rest keep their
    // defaults.
    if (!live_ || live_->phase() == VoicePhase::finished)
        return state;

    const Json status = live_->meetingSignalStatus();
    state.pairing = signalPairing_;
    state.sessionActive = boolAt(status, "sessionActive").value_or(false);
    state.turn = integerAt(status, "signalEpoch").value_or(0);
    state.contextual = live_->addressing.mode == SoloAddressing::Mode::contextual;
    state.phase = voicePhaseWords.word(live_->phase());
    state.active = idsAt(status, "activeSignals");
    state.canApply = idsAt(status, "canApply");
    return state;
}

} // namespace sollerin
