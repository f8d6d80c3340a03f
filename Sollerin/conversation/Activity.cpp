// What a session is doing, as the assistant and the camera's badge are told.

#include "Sollerin/conversation/LiveVoice.h"

namespace sollerin {
namespace {

using Badge = AvatarSignalBadge;

// A level counts as fresh for one second, a thought as long from 1.5 seconds, and playback as
// stalled once its position has stood still for half a second.
constexpr double freshInputSeconds = 1;
constexpr double longThoughtSeconds = 1.5;
constexpr double stalledAudioSeconds = 0.5;

} // namespace

Json LiveVoice::channelActivity() const
{
    // Off the record and a held phase count alike as a privacy pause. Either one makes live false,
    // which turns audioSource and textScope to none.
    const bool privacyPaused = offRecord_ || isHeld(phase_);
    const bool live = !privacyPaused && phase_ != Phase::finished;
    const bool monitoring = live && interruptMonitor_ && interruptMode_ != InterruptionGate::Mode::off;
    const bool chatLive = pairedAssistantTitle().has_value();

    // The first match wins. A monitored session reports virtual in whatever phase it is, and
    // warming up stays unknown because inputLevel() moves to listening only when the first sound
    // level arrives.
    const QString audioSource = [&] {
        if (!live)
            return "none";
        if (monitoring)
            return "virtual";
        if (phase_ == Phase::warmingUp)
            return "unknown";
        if (continuousInput() || phase_ == Phase::listening)
            return remoteInput() ? "virtual" : "physical";
        return "none";
    }();
    const char* const textScope = [&] {
        if (!chatLive || !live)
            return "none";
        // Under direct Zoom a remote route alone doesn't make the scope reviewed, but
        // reviewEveryQuestion does so on any route.
        if (reviewEveryQuestion || (!directZoom() && (remoteInput() || remoteOutput())))
            return "reviewed";
        return conversational() ? "contextual" : "named";
    }();
    // Natural mode counts as local recognition only with the acknowledgment filter on, while
    // command mode counts whenever it is monitoring.
    const bool probing = monitoring && (interruptMode_ == InterruptionGate::Mode::command || acknowledgmentFilter_);
    const bool recognizing = phase_ == Phase::decoding || probing || (phase_ == Phase::listening && recognizesEarly());

    return {
        {"phase", voicePhaseWords.word(phase_)},
        {"audioSource", audioSource},
        {"privacyPaused", privacyPaused},
        {"continuationActive", continuousInput() && audioSource == "physical"},
        {"interruptBuffer", monitoring},
        {"textScope", textScope},
        {"pairedChat", chatLive ? chatClientWords.word(client) : "none"},
        {"localRecognition", live && recognizing},
        {"virtualReply", live && phase_ == Phase::speaking && micPlayback_ && micPlayback_->isPlaying()},
    };
}

AvatarSignalBadge LiveVoice::cameraActivity()
{
    // Tested before the connection, so that off the record shows even when no chat is paired.
    if (offRecord_)
        return Badge::offRecord;

    const double now = uptime();
    const bool connected = pairedAssistantTitle().has_value();
    if (connected) {
        // yieldReply() sets the end of this badge two seconds ahead. The phase test drops it
        // sooner if the session moves on, for instance to decoding after 0.8 seconds.
        if (now < cutBadgeUntil_ && isOneOf(phase_, Phase::warmingUp, Phase::listening, Phase::settling))
            return Badge::bargedIn;
        // After 1.4 seconds of thinking this falls through to badge(), which answers preparing.
        // From 1.5 seconds on it answers thinking.
        if (phase_ == Phase::thinking && now - phaseStarted_ >= longThoughtSeconds)
            return Badge::thinking;
        if (phase_ == Phase::ready && missedSpeech_)
            return Badge::didntCatch;
        if (phase_ == Phase::reviewing)
            return Badge::confirming;
        if (phase_ == Phase::thoughtHeld)
            return Badge::droppedPoint;
    }

    const bool recentLevel = lastInputLevel_ && now - *lastInputLevel_ < freshInputSeconds;
    const bool signalSession = signalSessionActive();
    return badge(phase_, {.connected = connected,
                          .freshInput = recentLevel && (!directZoom() || signalSession),
                          .reader = assistantWaiting_,
                          .waiting = waitingForName_,
                          .paused = signalSession,
                          .playing = replyAudioAdvancing()});
}

// Depends on its arguments alone. In the listening phase the reader is checked before the input,
// so without a reader the badge says disconnected even while sound arrives.
AvatarSignalBadge LiveVoice::badge(Phase phase, const BadgeInputs& inputs)
{
    if (!inputs.connected)
        return Badge::disconnected;
    switch (phase) {
    case Phase::opening:
    case Phase::pairing:
    case Phase::finished:
        return Badge::disconnected;
    case Phase::listening:
        if (!inputs.reader)
            return Badge::disconnected;
        if (!inputs.freshInput)
            return Badge::notListening;
        return inputs.waiting ? Badge::waitingForName : Badge::listening;
    case Phase::attributing:
        return Badge::deciding;
    case Phase::thinking:
    case Phase::preparing:
        return Badge::preparing;
    case Phase::hand:
        return Badge::waitingToSpeak;
    case Phase::speaking:
        return inputs.playing ? Badge::replyAudio : Badge::notListening;
    case Phase::privacyPaused:
        return inputs.paused ? Badge::privacyPaused : Badge::notListening;
    default:
        return Badge::notListening;
    }
}

// Judges progress by comparing the position with the one seen at the last call, so it changes
// state and needs regular calls. If the position last moved at 10.0 seconds, the answer is still
// true at 10.4 and false at 10.5.
bool LiveVoice::replyAudioAdvancing()
{
    if (phase_ != Phase::speaking || !micPlayback_ || !micPlayback_->isPlaying())
        return false;
    // A new player counts from zero again. Keeping an old position of 7 seconds would hide the new
    // reply's progress until it passed that point.
    if (observedOutput_.lock() != micPlayback_) {
        observedOutput_ = micPlayback_;
        observedPosition_ = 0;
    }
    const double now = uptime();
    if (const double position = micPlayback_->currentTime(); position > observedPosition_) {
        observedPosition_ = position;
        lastObservedProgress_ = now;
    }
    return observedPosition_ > 0 && now - lastObservedProgress_ < stalledAudioSeconds;
}

} // namespace sollerin
