#pragma once

#include "Sollerin/conversation/VoicePhase.h"

namespace sollerin {

// The meeting signals with which the user steers a solo session.
enum class SessionSignal { waitForName, privacyPause, resumeConversation, holdThought };

inline constexpr auto sessionSignalWords = words<SessionSignal>({
    {SessionSignal::waitForName, "waitForName"},
    {SessionSignal::privacyPause, "privacyPause"},
    {SessionSignal::resumeConversation, "resumeConversation"},
    {SessionSignal::holdThought, "holdThought"},
});

enum class SignalEffect { invalid, unavailable, endSession, pauseForPrivacy, holdThought, gateOn, gateOff, resume };

struct SignalSituation {
    VoicePhase phase;
    // The participants consented to replies that were not asked for by name.
    bool contextual = false;
    bool nameGate = false;
};

SignalEffect effectOf(const QString& signal, const SignalSituation& situation);

} // namespace sollerin
