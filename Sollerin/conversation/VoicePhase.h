#pragma once

#include "platform/core/Words.h"

// The small vocabulary of a voice session, for those who need no more of `LiveVoice` than this.
namespace sollerin {

enum class VoicePhase {
    opening,
    pairing,
    ready,
    permission,
    warmingUp,
    listening,
    decoding,
    attributing,
    reviewing,
    thinking,
    preparing,
    hand,
    speaking,
    settling,
    privacyPaused,
    thoughtHeld,
    finished,
};

inline constexpr auto voicePhaseWords = words<VoicePhase>({
    {VoicePhase::opening, "opening"},
    {VoicePhase::pairing, "pairing"},
    {VoicePhase::ready, "ready"},
    {VoicePhase::permission, "permission"},
    {VoicePhase::warmingUp, "warmingUp"},
    {VoicePhase::listening, "listening"},
    {VoicePhase::decoding, "decoding"},
    {VoicePhase::attributing, "attributing"},
    {VoicePhase::reviewing, "reviewing"},
    {VoicePhase::thinking, "thinking"},
    {VoicePhase::preparing, "preparing"},
    {VoicePhase::hand, "hand"},
    {VoicePhase::speaking, "speaking"},
    {VoicePhase::settling, "settling"},
    {VoicePhase::privacyPaused, "privacyPaused"},
    {VoicePhase::thoughtHeld, "thoughtHeld"},
    {VoicePhase::finished, "finished"},
});

// Paused by a meeting signal.
constexpr bool isHeld(VoicePhase phase)
{
    return isOneOf(phase, VoicePhase::privacyPaused, VoicePhase::thoughtHeld);
}

enum class ChatClient { codex, claude };

inline constexpr auto chatClientWords =
    words<ChatClient>({{ChatClient::codex, "codex"}, {ChatClient::claude, "claude"}});

inline QString title(ChatClient client)
{
    return client == ChatClient::claude ? "Claude Code" : "Codex";
}

// What a session starts from: a rehearsal with generated or spoken questions, a paired chat, or one given text.
enum class PracticeInput { sample, mic, paired, excerpt };

} // namespace sollerin
