/*
 * Parses a line from the bridge and judges whether the panel may act on it. `decode` settles the
 * types, and `isAcceptable` settles the meaning for the mode of the panel. Its three helpers judge
 * which fields may appear together, whether the count of answers fits its limit, and whether an
 * action brings what it needs.
 */
#include "Sollerin/zoom/NativeMeetingState.h"

#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "platform/core/Words.h"

namespace sollerin {
namespace {

// The limits count in different units, so they cannot be swapped: a precomposed "é" is one
// grapheme, one UTF-16 unit and two UTF-8 bytes.
constexpr qsizetype maxMessageGraphemes = 400;
constexpr qsizetype maxDraftUtf16Units = 1400;
constexpr qsizetype maxTurnUtf8Bytes = 128;
constexpr std::int64_t fewestAnswers = 2;
constexpr std::int64_t mostAnswers = 10;

bool fieldsAgree(const NativeMeetingState& state, bool listenOnly)
{
    // A final state is exempt from the mode test, so it can end the session even if it does not
    // repeat the mode.
    if (state.listenOnly != listenOnly && !state.final)
        return false;
    if ((state.draftText && (!listenOnly || state.action != "review")) || (state.turn && state.action != "confirm"))
        return false;
    // None of the three is fine too: such a state just shows its message.
    return int(state.pairing) + int(state.final) + int(state.action.has_value()) <= 1;
}

// With a limit of 5, 3 completed passes and 6 is refused, as are limits of 1 and 11. `completed`
// must be present, because the headline prints both.
bool limitIsSound(const NativeMeetingState& state, bool listenOnly)
{
    return !state.turnLimit || (!listenOnly && state.turnLimit >= fewestAnswers && state.turnLimit <= mostAnswers &&
                                state.completed && state.completed <= state.turnLimit);
}

bool offerIsComplete(const NativeMeetingState& state, bool listenOnly)
{
    if (state.action == "join" && listenOnly)
        return state.hostRecordingChoice && !state.maxTurns;
    // `maxTurns` may be missing from a live join. If given, it must lie between 3 and 10 and come
    // with the recording choice.
    if (state.action == "join")
        return !state.maxTurns ||
               (state.hostRecordingChoice && state.maxTurns > fewestAnswers && state.maxTurns <= mostAnswers);
    // `fieldsAgree` bars draft text from a live panel, so requiring it here confines reviews to
    // listen-only mode.
    if (state.action == "review")
        return parseUuid(state.draftID) && state.draftText && !state.draftText->isEmpty() &&
               state.draftText->size() <= maxDraftUtf16Units;
    if (state.action == "confirm")
        return !listenOnly && state.turn && !state.turn->isEmpty() && utf8Count(*state.turn) <= maxTurnUtf8Bytes;
    return !state.action || isOneOf(state.action, "send", "retry");
}

} // namespace

std::optional<NativeMeetingState> NativeMeetingState::decode(const QByteArray& line)
{
    const Json json = parseJsonObject(line).value_or(Json());
    bool wellTyped = true;
    const auto read = [&](const char* key, auto reader) {
        const auto* const member = memberAt(json, key);
        auto value = reader(json, key);
        // Tests whether a value was read, not what it is: false, null and a missing key pass, but
        // a `completed` of "3" in quotes spoils the whole line.
        wellTyped &= value || !member || member->is_null();
        return value;
    };

    const auto event = textAt(json, "event");
    const auto message = textAt(json, "message");
    if (!event || !message)
        return std::nullopt;
    const NativeMeetingState state{
        .event = *event,
        .message = *message,
        .action = read("action", textAt),
        .turn = read("turn", textAt),
        .pairing = read("pairing", boolAt) == true,
        .final = read("final", boolAt) == true,
        .hostRecordingChoice = read("hostRecordingChoice", boolAt) == true,
        .listenOnly = read("listenOnly", boolAt) == true,
        .maxTurns = read("maxTurns", wholeNumberAt),
        .turnLimit = read("turnLimit", wholeNumberAt),
        .completed = read("completed", wholeNumberAt),
        .draftID = read("draftID", textAt),
        .draftText = read("draftText", textAt),
        .chatSuffix = read("chatSuffix", textAt),
    };
    return wellTyped ? std::optional(state) : std::nullopt;
}

// Also judges the states of the headless check, which are built directly and skip `decode`.
bool NativeMeetingState::isAcceptable(bool listenOnlyPanel) const
{
    return event == "state" && !message.isEmpty() && graphemeCount(message) <= maxMessageGraphemes &&
           fieldsAgree(*this, listenOnlyPanel) && limitIsSound(*this, listenOnlyPanel) &&
           offerIsComplete(*this, listenOnlyPanel);
}

} // namespace sollerin
