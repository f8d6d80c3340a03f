/*
 * Turns the sentence that ended a session into a reason for diagnostics. Privacy and the reply
 * limit are decided first, then an exact match in the table, and last the phase in which the
 * session ended.
 */
#include "Sollerin/conversation/LiveVoice.h"

namespace sollerin {
namespace {

using enum Diagnostics::Reason;

// The whole sentence must match, punctuation included. Rewording one where end() is called without
// changing it here drops it to the choice by phase.
constexpr std::pair<const char*, Diagnostics::Reason> reasonsBySentence[] = {
    {"Consent withdrawn. Listening and replies stopped.", withdrawn},
    {"Conversation stopped. Microphone off.", withdrawn},
    {"Voice session stopped. Microphone off.", withdrawn},
    {"Voice session stopped. Draft discarded.", withdrawn},
    {"Voice session stopped. Your microphone is off.", closed},
    {"Room closed.", closed},
    {"The selected chat didn’t reply in time. No answer will be replayed.", timeout},
    {"The chat did not finish checking this turn. Voice session stopped.", timeout},
    {"The microphone stayed off. Start a new session when ready.", timeout},
    {"The draft expired. Nothing was sent.", timeout},
    {"Local speech recognition timed out.", timeout},
    {"The host profile change was not confirmed. No new audio started.", timeout},
    {"Playback timed out. No replay.", timeout},
    {"Playback timed out. No automatic replay.", timeout},
    {"Continuation timed out. No automatic replay.", timeout},
    {"The original chat or microphone could not be confirmed. Listening stopped.", owner},
    {"The host profile could not be verified. No new audio started.", owner},
    {"The original profile route or session ended.", route},
    {"The original input, output or chat session is unavailable.", route},
    {"Allow Sollerin in System Settings → Privacy & Security → Microphone, then start a new session.", permission},
    {"The local voice connection ended.", worker},
    {"Voice connection closed.", worker},
    {"The connection changed. Start a fresh voice session.", worker},
    {"The connection ended during review.", worker},
    {"The voice bridge did not confirm the requested host. Capture stopped.", worker},
    {"The reply did not match this turn.", unconfirmed},
    {"The reply receipt changed. No replay.", unconfirmed},
    {"The reply order changed.", unconfirmed},
    {"Playback confirmation was lost. No automatic replay.", unconfirmed},
    {"Playback stopped. Check the Mac’s audio output.", output},
    {"The prepared avatar became unavailable during the profile change. Conversation stopped.", video},
};

} // namespace

Diagnostics::Reason LiveVoice::personalEndReason(const QString& message, Phase phase, EndCircumstances circumstances)
{
    // Privacy comes before the limit, so going off the record after the last allowed reply still
    // counts as privacy.
    if (circumstances.privacy)
        return privacy;
    // With no replies left the reason is closed, even if the sentence stands in the table.
    if (circumstances.limit)
        return closed;
    for (const auto& [sentence, reason] : reasonsBySentence) {
        if (message == sentence)
            return reason;
    }
    // The phase must be the one before the session finished, which is why end() reports before it
    // sets Phase::finished. An unlisted sentence gives input while listening, output while
    // speaking and other while thinking.
    if (isOneOf(phase, Phase::warmingUp, Phase::listening, Phase::decoding))
        return input;
    return isOneOf(phase, Phase::preparing, Phase::speaking) ? output : other;
}

} // namespace sollerin
