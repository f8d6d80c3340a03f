/*
 * Feeds hand-made states to `receive` and compares the controls, the views and `pending_` with
 * what should follow. `passesHeadlessCheck` picks the checks by the testing settings, and
 * `checkJoin` is the step that the listening, recording and control checks share. The order of
 * states matters: each is shown over what the previous one left, and leftovers are part of what is
 * tested.
 */
#include "Sollerin/zoom/NativeMeeting.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/zoom/ExcerptReview.h"
#include "Sollerin/zoom/JoinChoices.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

// The headless window checks: fixed states go through the real panel, and no bridge session is ever launched.

namespace sollerin {
namespace {

// A missing key equals an empty `value`, so passing `std::nullopt` asserts that the line holds no
// such text.
bool holds(const std::optional<Json>& line, const char* key, const std::optional<QString>& value)
{
    return line && textAt(*line, key) == value;
}

} // namespace

bool NativeMeeting::passesHeadlessCheck()
{
    const auto& settings = launchSettings();
    if (settings.testingListenStatusUI) {
        checked({.reason = "No meeting opened. Group listening needs a verified Zoom session."});
        return true;
    }
    // The excerpt check follows the listening one on the same panel, and so also proves that the
    // join choices were removed.
    if (settings.testingListenUI || settings.testingExcerptUI)
        return checkListening() && (!settings.testingExcerptUI || checkExcerpt());
    if (settings.testingMeetingUI && !checkControls())
        return false;
    if (settings.testingRecordingUI || settings.testingConversationUI)
        return checkRecordingChoice();
    // This does run the readiness probe and can block for its 15 seconds. `checked` then launches
    // nothing, because the run is offscreen.
    checked(status(false));
    return true;
}

bool NativeMeeting::checkJoin(const State& state)
{
    receive(state);
    // A fresh join offer must start locked, with no pending line and the button disabled, until
    // `checkSelection` has worked the choices.
    if (child_ || writer_ || pairing_ || pending_ || controls_.primary->isEnabled() || !controls_.preview->isHidden() ||
        !choices_)
        return false;
    return choices_->checkSelection() && controls_.primary->isEnabled() && holds(pending_, "chatConsent", "yes") &&
           holds(pending_, "allowHostRecording", state.hostRecordingChoice ? "yes" : "no");
}

// A listen-only join needs the recording choice and no `maxTurns`; otherwise `receive` would fail
// the session and `choices_` would stay null.
bool NativeMeeting::checkListening()
{
    return listenOnly_ &&
           checkJoin({.message = "Offline preview · No audio or meeting.",
                      .action = "join",
                      .hostRecordingChoice = true,
                      .listenOnly = true}) &&
           holds(pending_, "participantsConsent", "yes");
}

bool NativeMeeting::checkExcerpt()
{
    // The suffix "sample" has six graphemes, the most that the headline shows.
    receive({.message = "Offline preview · Select text to send, or discard this clip.",
             .action = "review",
             .listenOnly = true,
             .draftID = newUuidText(),
             .draftText = "We discussed timing. Let’s agree on the next steps before Friday.",
             .chatSuffix = "sample"});
    if (controls_.primary->isEnabled() || pending_ || choices_ || !excerpt_ || excerpt_->selection())
        return false;
    excerpt_->select("next steps");
    return excerpt_->selection() == "next steps" && controls_.primary->isEnabled();
}

bool NativeMeeting::checkRecordingChoice()
{
    // Ten is the highest `maxTurns` that is accepted. The limit travels as the text "10"; without
    // an offered limit the request must not hold one.
    const bool limited = launchSettings().testingConversationUI;
    return checkJoin({.message = "Offline preview · No meeting will open.",
                      .action = "join",
                      .hostRecordingChoice = true,
                      .maxTurns = limited ? std::optional(10) : std::nullopt}) &&
           holds(pending_, "turnLimit", limited ? std::optional<QString>("10") : std::nullopt);
}

bool NativeMeeting::checkControls()
{
    // Offered, then not offered again, so that a recording choice left over from the second round
    // would spoil the "no" expected in the third.
    for (const bool offered : {false, true, false}) {
        if (!checkJoin({.message = "Preview", .action = "join", .hostRecordingChoice = offered}))
            return false;
    }
    receive({.message = "Preview", .pairing = true});
    if (!controls_.primary->isEnabled() || controls_.primary->title() != "Copy prompt" || pending_ || choices_ ||
        controls_.preview->isHidden())
        return false;

    const auto withdraws = [this] {
        receive({.message = "Preview"});
        return !pairing_ && !controls_.primary->isEnabled() && !pending_;
    };
    // Compares whole lines, so an extra key fails as surely as a missing one.
    const auto offers = [this](const Json& line) {
        receive({.message = "Preview", .action = textAt(line, "action"), .turn = textAt(line, "turn")});
        return pending_ && *pending_ == line;
    };
    // The second confirmation must name its own turn. "send" and "retry" then follow without a
    // gap, so each has to replace the pending line directly.
    return withdraws() && offers({{"action", "confirm"}, {"turn", "synthetic-one"}}) && withdraws() &&
           offers({{"action", "confirm"}, {"turn", "synthetic-two"}}) && offers({{"action", "send"}}) &&
           offers({{"action", "retry"}}) && withdraws();
}

} // namespace sollerin
