/*
 * Carries a voice session forward when its main button is pressed or the paired assistant asks.
 * The current phase selects the step, and starting to listen passes through the checks of audio
 * route, shared sound and microphone permission that apply to the mode. A handover takes two
 * steps: accepting it closes the button's path, and a later start authorises local voice and goes
 * through the same path. The last two functions let a caller that proves knowledge of the pairing
 * code end the session for a change of voice.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"
#include "platform/core/SerialQueue.h"
#include "platform/security/Digest.h"
#include "platform/ui/Button.h"

namespace sollerin {
namespace {

// The assistant's tool server computes the same proof from the pairing code that it was given.
constexpr auto liveSwitchPrefix = "sollerin-live-switch-v01:";

bool provesCode(const QString& proof, const QString& code)
{
    const QByteArray given = proof.toUtf8();
    const QByteArray expected = sha256Hex((liveSwitchPrefix + code).toUtf8()).toUtf8();
    // Leaving early on length reveals nothing about the code, because a SHA-256 digest in hex has
    // 64 characters for any code.
    if (given.size() != expected.size())
        return false;
    // The time taken must not tell how much of a guess was right.
    int difference = 0;
    for (qsizetype index = 0; index < expected.size(); ++index)
        difference |= given[index] ^ expected[index];
    return difference == 0;
}

} // namespace

void LiveVoice::act()
{
    // After an accepted handover this blocks every press until `startAfterHandover` sets the
    // authorisation.
    const bool awaitsAuthorization = stageWindow_ && stageWindow_->accepted && !localVoiceAuthorized_;
    if (launchSettings().offscreen || awaitsAuthorization || readerPending())
        return;
    // A step below may end the session, so this reference keeps the object alive until the
    // function returns.
    const auto alive = shared_from_this();

    if (phase_ == Phase::pairing) {
        copyRequest();
    } else if (phase_ == Phase::ready) {
        startListening();
    } else if (phase_ == Phase::listening) {
        // Disabled first, so that a second click cannot land while the capture is being finished.
        panel_.primary->setEnabled(false);
        finishCapture();
    } else if (isOneOf(phase_, Phase::thinking, Phase::hand) && directZoom()) {
        // Tested before the plain hand phase, so with direct Zoom a held answer goes through the
        // microphone check instead of being played here.
        confirmSoloTurn();
    } else if (phase_ == Phase::hand && !remoteOutput()) {
        playHeldAudio();
    }
}

void LiveVoice::startListening()
{
    if (!authorizedToListen())
        return;
    if (openZoom()) {
        if (!panel_.primary->isEnabled() || !virtualRoute->verify() || !virtualRoute->micReady())
            return end("Recheck Zoom’s virtual microphone. No audio started.");
        openStarted_ = true;
    }
    // Sound is pinned only for a presentation that has no pinned output yet. If that fails the
    // phase stays as it is, and the next press tries again.
    if (practice == PracticeInput::sample || (presentation && !pinnedShare_ && !pinSharedSound()))
        return;
    // Remote input that does not come through BlackHole skips the microphone permission; all other
    // input goes through it.
    if (remoteInput() && !virtualRoute->usesBlackHole())
        listen();
    else
        askForMicrophone();
}

bool LiveVoice::pinSharedSound()
{
    pinnedShare_ = safeOutput(Audience::presentation);
    if (!pinnedShare_) {
        display("Waiting for sound", "Select the presentation window and enable Share sound in your Zoom meeting.",
                "No microphone or playback is active.", "Start demo");
        return false;
    }
    // Every later check compares with the output pinned above, so a switch to another device ends
    // the session just as the end of sharing does.
    sharingWatch_.repeat(outputWatchInterval, weakly([this] {
                             if (currentOutput() != pinnedShare_)
                                 end("Zoom sound sharing ended or the output changed.");
                         }));
    return true;
}

void LiveVoice::askForMicrophone()
{
    const char* detail = "Sound stays on this Mac. Addressed questions go to the connected chat.";
    // The first match wins: remote input decides the text even in a presentation, and a
    // presentation even in a rehearsal.
    if (remoteInput())
        detail = "macOS requires input permission to read BlackHole 16ch. No physical mic is opened.";
    else if (presentation)
        detail = "Your questions go to the paired chat. Zoom shares computer sound.";
    else if (practice == PracticeInput::mic)
        detail = "This rehearsal stays on this Mac.";
    // Set before the permission is looked up, because a known answer is handled at once and is
    // ignored in any other phase.
    setPhase(Phase::permission);
    display("Microphone access", "Allow microphone access on your Mac to start this session.", detail);

    const auto answered = weakly([this](bool granted) {
        // The user may answer the system's question long after the session has moved on or ended.
        if (phase_ != Phase::permission)
            return;
        if (granted)
            listen();
        else
            end(sentence::microphoneRefused);
    });
    if (permissionStatus(Permission::microphone) == PermissionStatus::notDetermined)
        requestPermission(Permission::microphone, answered);
    else
        answered(microphoneAuthorized());
}

void LiveVoice::confirmSoloTurn()
{
    if (openZoom() || !panel_.primary->isEnabled() || !pairReady())
        return end("The Zoom audio route changed. Nothing was sent.");
    // In the hand phase an answer is already being held, so it is released. While the assistant is
    // still thinking, the check is recorded for the current request instead.
    if (phase_ == Phase::hand)
        return allowOnce();
    micCheck_.verified(request_, uptime());
    display("Waiting for " + title(client), "Mic checked for this turn.",
            "Stop cancels the reply. Mute again after playback.");
}

bool LiveVoice::canOfferStage() const
{
    if (!isMainThread() || launchSettings().offscreen || !localConversation() || presentation || sdkTest)
        return false;
    // A session that has begun any kind of audio can no longer be handed over.
    const bool untouched = phase_ == Phase::ready && !pinnedCaptureRoute_ && !readerPending() && !soloStarted_ &&
                           !openStarted_ && deadline_.isActive();
    // Two limits apply: this one for accepting the offer, and the personal deadline for the
    // pairing as a whole.
    const bool windowOpen = stageWindow_ && !stageWindow_->accepted && uptime() < stageWindow_->startBy;
    return untouched && windowOpen && stageTimeRemaining() && pairedAssistantTitle();
}

bool LiveVoice::acceptStageHandoff()
{
    if (!canOfferStage())
        return false;
    const auto alive = shared_from_this();
    // This also makes `canOfferStage` false, so a second handover is refused.
    stageWindow_->accepted = true;
    // Only the time left is granted: at uptime 100 with a deadline of 400, the session ends after
    // 300 seconds.
    endAfter(Seconds(personalDeadline_ - uptime()), "The private Stage pairing expired. Microphone off.");
    display(
        "Control handed over",
        naturalLocal_
            ? "Talk without saying my name. Your chat receives speech as text, including asides. Stop if anyone else joins."
            : "Say my name and ask your question. Your chat receives addressed or confirmed text.",
        "Microphone off. You can start here or ask your paired chat.");
    return true;
}

bool LiveVoice::stageTimeRemaining() const
{
    return uptime() < personalDeadline_;
}

bool LiveVoice::startAfterHandover()
{
    if (!canStartPersonalAudio() || !stageWindow_ || !stageWindow_->accepted || !peerCurrent())
        return false;
    const auto alive = shared_from_this();
    // Needed before `act`, which would otherwise return at once. If the phase is still ready
    // afterwards, nothing started and the authorisation is withdrawn.
    localVoiceAuthorized_ = true;
    act();
    if (phase_ == Phase::ready)
        localVoiceAuthorized_ = false;
    // Waiting for the microphone permission already counts as started; a session that ended on the
    // way does not.
    return !isOneOf(phase_, Phase::ready, Phase::finished);
}

bool LiveVoice::canStartPersonalAudio() const
{
    return privateChat() && !openRequested && phase_ == Phase::ready && !offRecord_ && !pinnedCaptureRoute_ &&
           pairedAssistantTitle() && !launchSettings().offscreen;
}

bool LiveVoice::personalVoiceActive() const
{
    return localVoiceAuthorized_ && localConversation() && phase_ != Phase::finished;
}

bool LiveVoice::canRetryPersonalAudio() const
{
    // A retry is offered only after a failure that brought the session back to ready with its
    // button enabled.
    const bool offersRetry = phase_ == Phase::ready && failures_ > 0 && panel_.primary->isEnabled();
    return personalVoiceActive() && offersRetry && !presentation && !sdkTest && !offRecord_ && pairedAssistantTitle() &&
           !launchSettings().offscreen;
}

void LiveVoice::retryPersonalAudio()
{
    if (canRetryPersonalAudio() && peerCurrent())
        act();
}

bool LiveVoice::readyForLiveSwitch(const QString& proof) const
{
    if (!privateChat() || openRequested || launchSettings().offscreen || isHeld(phase_) || offRecord_)
        return false;
    if (!pairedAssistantTitle() || !stageTimeRemaining() || !peerCurrent())
        return false;
    if (continuation_.pending() || profileNext_ || profileSent_ || draftSheet_)
        return false;
    // The switch may begin from an idle session that could start personal audio, or from one that
    // is already listening with authorisation over a verified route.
    const bool listening = phase_ == Phase::listening && localVoiceAuthorized_ && profileRouteVerified();
    return (canStartPersonalAudio() || listening) && validCode(code) && provesCode(proof, code);
}

bool LiveVoice::finishForLiveSwitch(const QString& proof)
{
    // The cancellation comes last because it acts on the microphone, so it is tried only once
    // everything else holds. If it declines, the session goes on unchanged; in the ready phase
    // there is no capture to cancel.
    if (!readyForLiveSwitch(proof) || (phase_ != Phase::ready && !microphone_.cancelIfQuiet()))
        return false;
    end("Changing to GPT-Live voice on this Mac.");
    return true;
}

} // namespace sollerin
