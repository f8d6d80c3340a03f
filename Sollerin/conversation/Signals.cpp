/*
 * Carries out the signals with which the user steers a running solo session. One shared check,
 * signalEffect, turns a word and the current state into an effect, both for the status report and
 * for applyMeetingSignal. Applying an effect either ends the session, or first stops the current
 * turn and then pauses, changes the name gate or listens again. The phase, the name gate and the
 * request number carry the outcome to the next signal.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/conversation/SignalRules.h"
#include "Sollerin/conversation/VoiceBridge.h"

namespace sollerin {
namespace {

QString pauseTitle(VoicePhase pause)
{
    return pause == VoicePhase::privacyPaused ? "Privacy pause" : "Thought discarded";
}

} // namespace

bool LiveVoice::signalSessionActive() const
{
    return !readerOpening_ && directZoom() && soloStarted_ && consentedAddressing_ && onConsentedRoute() &&
           bridgeRunning() && uptime() < soloDeadline_;
}

SignalEffect LiveVoice::signalEffect(const QString& signal) const
{
    // With no consented addressing this is false, so neither direction of the name gate can be
    // chosen.
    const bool consentedContextual =
        consentedAddressing_ && consentedAddressing_->mode == SoloAddressing::Mode::contextual;
    return effectOf(signal, {.phase = phase_, .contextual = consentedContextual, .nameGate = waitingForName_});
}

Json LiveVoice::meetingSignalStatus() const
{
    const bool sessionActive = signalSessionActive();
    Json active = Json::array();
    Json applicable = Json::array();
    if (sessionActive) {
        if (waitingForName_)
            active.push_back("waitForName");
        if (isHeld(phase_))
            active.push_back(phase_ == Phase::privacyPaused ? "privacyPause" : "holdThought");
        for (const QString& signal : sessionSignalWords.allWords()) {
            // An effect of endSession counts as applicable too: in the middle of a turn
            // privacyPause is listed, and applying it ends the session.
            if (signalEffect(signal) != SignalEffect::unavailable)
                applicable.push_back(signal);
        }
    }

    Json status = {{"sessionActive", sessionActive},
                   {"activeSignals", active},
                   {"canApply", applicable},
                   {"signalEpoch", request_}};
    // Stands outside the active block, so the cause can still be read once the session is over.
    if (endedBySignal_)
        status["endedBySignal"] = *endedBySignal_;
    return status;
}

Reply LiveVoice::applyMeetingSignal(const QString& signal)
{
    const auto alive = shared_from_this();
    const SignalEffect effect = signalEffect(signal);
    // Comes before the session check, so an unknown word is refused as invalid whatever the
    // session's state.
    if (effect == SignalEffect::invalid)
        return refuse(Refusal::invalid);
    if (!signalSessionActive()) {
        // A wish for privacy is honoured even when there is no telling what is still running.
        if (soloStarted_ && isOneOf(signal, "privacyPause", "holdThought"))
            return terminateForSignal(signal,
                                      "The original session could not be verified. Capture and playback stopped.");
        return refuse(Refusal::consentRequired);
    }
    if (effect == SignalEffect::unavailable)
        return refuse(Refusal::unavailable);
    if (effect == SignalEffect::endSession)
        return terminateForSignal(signal, sentence::turnDiscarded);

    stopTurnForSignal();
    if (effect == SignalEffect::pauseForPrivacy)
        return pauseForSignal(signal, Phase::privacyPaused);
    if (effect == SignalEffect::holdThought)
        return pauseForSignal(signal, Phase::thoughtHeld);

    // Left here are gateOn, gateOff and resume. While held, resumeConversation yields resume and
    // leaves the gate as it was; a second one, sent while listening, turns the gate off.
    if (effect != SignalEffect::resume) {
        waitingForName_ = effect == SignalEffect::gateOn;
        send("setNameGate", {{"enabled", waitingForName_}});
        // Only gateOn gets here while held: the gate changes, but the pause stays until a resume.
        if (isHeld(phase_)) {
            display(pauseTitle(phase_), "Listening and forwarding are off.",
                    "After resuming, address " + wakeName() + " by name.");
            return succeed();
        }
    }
    return resumeForSignal();
}

void LiveVoice::stopTurnForSignal()
{
    // The new number, also reported as signalEpoch, sets whatever follows apart from the stopped
    // turn.
    ++request_;
    deadline_.stop();
    forgetReactions();
    speakerTurn_->cancel();
    continuation_.clear();
    microphone_.cancel();
}

Reply LiveVoice::pauseForSignal(const QString& signal, Phase pause)
{
    resetTurnTiming();
    if (!virtualRoute->verify())
        return terminateForSignal(signal, "The virtual audio route could not confirm a clean stop. The pairing ended.");
    // Going from a held thought to a privacy pause finds capture already paused. The test reads
    // the old phase, so it must precede setPhase.
    if (!isHeld(phase_))
        send("setCapturePaused", {{"enabled", true}});
    setPhase(pause);
    display(pauseTitle(pause), "Listening and audio forwarding are off.",
            "Resume in the private controls. The session timer continues.");
    return succeed();
}

Reply LiveVoice::resumeForSignal()
{
    if (pairReady() && microphoneAuthorized()) {
        // After a mere gate change capture was not paused, so there is nothing to lift before
        // listening restarts.
        if (isHeld(phase_))
            send("setCapturePaused", {{"enabled", false}});
        listen();
    } else {
        end("The consented virtual audio pair is unavailable. Reconnect for a new session.");
    }
    // Either branch can leave the session finished, so the phase decides the answer, not the
    // branch taken.
    return phase_ == Phase::finished ? refuse(Refusal::stale) : succeed();
}

Reply LiveVoice::terminateForSignal(const QString& signal, const QString& message)
{
    // Recorded before the session ends, so that the status can name the signal. The reply is a
    // success, because the wish to stop was met.
    endedBySignal_ = signal;
    if (bridgeRunning())
        bridge_->terminate();
    end(message);
    return succeed({{"sessionEnded", true}});
}

} // namespace sollerin
