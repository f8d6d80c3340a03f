#include "Sollerin/conversation/SignalRules.h"

namespace sollerin {

SignalEffect effectOf(const QString& signal, const SignalSituation& situation)
{
    using enum SignalEffect;
    const auto known = sessionSignalWords.parse(signal);
    if (!known)
        return invalid;

    const auto [phase, contextual, nameGate] = situation;
    const bool held = isHeld(phase);
    const bool open = held || isOneOf(phase, VoicePhase::ready, VoicePhase::warmingUp, VoicePhase::listening);
    // In the middle of a turn the chat may already have the question, so there is no clean stop short of the end.
    const auto unlessMidTurn = [&](SignalEffect effect) { return open ? effect : endSession; };

    switch (*known) {
    case SessionSignal::privacyPause:
        return phase == VoicePhase::privacyPaused ? unavailable : unlessMidTurn(pauseForPrivacy);
    case SessionSignal::holdThought:
        return held ? unavailable : unlessMidTurn(holdThought);
    case SessionSignal::waitForName:
        return contextual && !nameGate ? unlessMidTurn(gateOn) : unavailable;
    case SessionSignal::resumeConversation:
        if (held)
            return resume;
        return open && contextual && nameGate ? gateOff : unavailable;
    }
    return invalid;
}

} // namespace sollerin
