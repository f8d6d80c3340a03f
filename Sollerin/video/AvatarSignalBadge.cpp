/*
 * Keeps one fixed table with the raw name, emoji, English text and French text of each signal
 * badge, and answers lookups from it. `badgeInfo` goes from a badge to its row by position, while
 * `parseSignalBadge` goes from a raw name to its badge by search. The first depends on the order
 * of the rows and the second does not.
 */
#include "Sollerin/video/AvatarSignalBadge.h"

namespace sollerin {

// The span points into a static table built on the first call, so it and references to its rows
// stay valid after the call returns.
std::span<const SignalBadgeInfo> allSignalBadges()
{
    using enum AvatarSignalBadge;
    // Rows must follow the order of the enum, with none left out, because `badgeInfo` uses the
    // enum value as the index. `thinking` is the nineteenth row, so its value must be 18. A row
    // put in the wrong place would give every badge it displaces the texts of another. Emoji are
    // not unique: `thinking` and `aboutToAct` share one, so only the raw name identifies a badge.
    static const SignalBadgeInfo badges[] = {
        {listening, "listening", "🟢", "Listening", "À l’écoute"},
        {deciding, "deciding", "🧠", "Considering a turn", "Dois-je répondre ?"},
        {waitingForName, "waitingForName", "👂", "Waiting for my name", "En attente de mon nom"},
        {privacyPaused, "privacyPaused", "⏸️", "Listening paused", "Écoute en pause"},
        {preparing, "preparing", "💭", "Preparing a reply", "Je prépare ma réponse"},
        {replyAudio, "replyAudio", "🔊", "Playing reply audio", "Je parle"},
        {waitingToSpeak, "waitingToSpeak", "✋", "Waiting to speak", "Je demande la parole"},
        {disconnected, "disconnected", "⚪", "AI disconnected", "IA déconnectée"},
        {notListening, "notListening", "⏸️", "Not listening", "Je n’écoute pas"},
        {bargedIn, "bargedIn", "👂", "Interrupted, listening", "Interruption, j’écoute"},
        {holdingThought, "holdingThought", "💭", "Holding a thought", "Idée en attente"},
        {resuming, "resuming", "↪️", "Resuming", "Je reprends"},
        {droppedPoint, "droppedPoint", "🗑️", "Dropped my point", "Je laisse ce point"},
        {wantsToSpeak, "wantsToSpeak", "✋", "Wants to speak", "Je souhaite intervenir"},
        {yielding, "yielding", "🤲", "Yielding the floor", "À vous la parole"},
        {waitingForYou, "waitingForYou", "💬", "Waiting for you", "J’attends votre réponse"},
        {passiveListening, "passiveListening", "🎧", "Passive listening", "Écoute passive"},
        {acknowledged, "acknowledged", "👋", "Acknowledged", "Bien reçu"},
        {thinking, "thinking", "⏳", "Thinking", "Je réfléchis"},
        {working, "working", "🔎", "Looking it up", "Je vérifie"},
        {longTask, "longTask", "⏱️", "Still working", "Travail en cours"},
        {didntCatch, "didntCatch", "🙉", "Didn’t catch that", "Je n’ai pas compris"},
        {unsure, "unsure", "❓", "Unsure", "Je ne suis pas sûr"},
        {aboutToAct, "aboutToAct", "⏳", "About to act", "Action imminente"},
        {handsOn, "handsOn", "🖱️", "Using controls", "Commandes actives"},
        {handsOff, "handsOff", "🙌", "Controls returned", "Commandes rendues"},
        {confirming, "confirming", "🛑", "Awaiting approval", "En attente d’accord"},
        {mutedByChoice, "mutedByChoice", "🔇", "Muted by choice", "Micro coupé par choix"},
        {mutedByHost, "mutedByHost", "🔒", "Muted by host", "Micro coupé par l’hôte"},
        {recordingOn, "recordingOn", "🔴", "Recording on", "Enregistrement actif"},
        {recordingOff, "recordingOff", "⚫", "Recording off", "Enregistrement arrêté"},
        {transcribingOn, "transcribingOn", "📝", "Transcription on", "Transcription active"},
        {transcribingOff, "transcribingOff", "📄", "Transcription off", "Transcription arrêtée"},
        {offRecord, "offRecord", "🔐", "Off the record", "Hors compte rendu"},
        {degraded, "degraded", "📶", "Connection degraded", "Connexion dégradée"},
        {leaving, "leaving", "🚪", "Stepping out", "Je me retire"},
        {correction, "correction", "✏️", "Correction", "Rectification"},
        {undoing, "undoing", "↩️", "Undoing", "Annulation en cours"},
        {changingHost, "changingHost", "🔄", "Switching assistant…", "Changement d’IA…"},
        {contactingChat, "contactingChat", "📤", "Contacting paired chat", "Envoi au chat lié"},
        {waitingForChat, "waitingForChat", "⌛", "Waiting for paired chat", "Attente du chat lié"},
        {chatAnswered, "chatAnswered", "📩", "Paired chat replied", "Le chat lié a répondu"},
        {chatUnavailable, "chatUnavailable", "🔌", "Paired chat unavailable", "Chat lié indisponible"},
    };
    return badges;
}

const SignalBadgeInfo& badgeInfo(AvatarSignalBadge badge)
{
    // The index is not checked, so the badge must be a real enumerator with a row of its own.
    return allSignalBadges()[static_cast<std::size_t>(badge)];
}

std::optional<AvatarSignalBadge> parseSignalBadge(const std::optional<QString>& rawValue)
{
    for (const SignalBadgeInfo& info : allSignalBadges()) {
        // The match is exact, including case: "thinking" is found, "Thinking" is not. An absent
        // value equals no row and falls through to none, as an unknown name does. The badge comes
        // from the row itself, not from its position.
        if (info.rawValue == rawValue)
            return info.badge;
    }
    return std::nullopt;
}

bool isChatObservation(AvatarSignalBadge badge)
{
    using enum AvatarSignalBadge;
    // Listed by name, so a new chat badge must be added here as well as to the table.
    // `changingHost`, the row just before these four, does not count as one.
    return isOneOf(badge, contactingChat, waitingForChat, chatAnswered, chatUnavailable);
}

} // namespace sollerin
