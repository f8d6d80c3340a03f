/*
 * Takes the events from the voice bridge and moves the session on. receive first tries the events
 * that do not depend on the phase, then those that fit just certain phases, and ends the session
 * if neither group accepts one. A receipt counts the reply and leads to the next question or the
 * end, while a retry leaves the session waiting for the user.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"

namespace sollerin {
namespace {

// The third failure in a row ends the session, because receipt sets the count back to zero after a
// reply that was accepted.
constexpr int toleratedFailures = 2;

bool belongsToATurn(const QString& event)
{
    // While a withdrawal is unconfirmed, these may still concern the withdrawn capture, so receive
    // drops them instead of treating them as out of order.
    return isOneOf(event, "review", "discarded", "attribution_pending", "attribution_skipped", "queued", "speak",
                   "retry");
}

} // namespace

void LiveVoice::receive(const Json& event)
{
    // A missing name becomes an empty one, which matches no event and so ends the session.
    const QString name = textAt(event, "event").value_or(QString());
    if (phase_ == Phase::finished || (continuation_.retiring() && belongsToATurn(name)))
        return;
    if (!receiveInAnyPhase(name, event) && !receiveInPhase(name, event))
        end("The connection changed. Start a fresh voice session.");
}

// Returns false for an event it does not take. A known name whose condition fails, such as
// off_record without a pairing, also falls through and ends the session.
bool LiveVoice::receiveInAnyPhase(const QString& name, const Json& event)
{
    if (name == "continued") {
        withdrawalConfirmed(event);
    } else if (name == "off_record" && paired()) {
        // Set before end(), which reads it to report privacy as the reason.
        offRecord_ = true;
        end("Off the record. Local listening stopped. Start a new session to continue.");
    } else if (name == "assistant_wait" && paired() && verifiedClient_) {
        readerWaitChanged(boolAt(event, "active"));
    } else if (isOneOf(name, "host_identity", "host_identity_rejected")) {
        finishProfileAcknowledgement(event, profileRouteVerified());
    } else if (name == "sdk_failed") {
        end("The SDK audio check failed. Playback stayed off. Start a new test when ready.");
    } else if (name == "backchannel_counts") {
        reactionsCounted(event);
    } else if (name == "ack_decision") {
        acknowledgmentDecided(event);
    } else if (name == "pause_match") {
        // Outside command mode the event is accepted and ignored, so it does not end the session.
        if (const auto id = textAt(event, "id"); id && interruptMode_ == InterruptionGate::Mode::command)
            yieldReply(*id);
    } else if (name == "stopped") {
        end("Voice session stopped. Your microphone is off.");
    } else {
        return false;
    }
    return true;
}

bool LiveVoice::receiveInPhase(const QString& name, const Json& event)
{
    // Name and phase must both fit. A second "speak" after thinking is over is therefore refused,
    // and receive ends the session.
    const auto is = [&](const char* expected, Phase phase) { return name == expected && phase_ == phase; };

    if (is("room_ready", Phase::opening) && rehearsal())
        rehearsalReady();
    else if (is("ready", Phase::opening) && (paired() || !practice))
        awaitPairing();
    else if (is("paired", Phase::pairing))
        chatPaired(event);
    else if (is("review", Phase::decoding))
        draftArrived(event);
    else if (is("discarded", Phase::decoding))
        listenAfter(250ms);
    else if (is("attribution_pending", Phase::decoding) && attributionAllowed())
        attributionPending();
    else if (is("attribution_skipped", Phase::attributing) && attributionAllowed())
        attributionSkipped();
    else if (is("queued", Phase::decoding) || (is("queued", Phase::attributing) && attributionAllowed()))
        questionQueued(textAt(event, "heard").value_or(QString()));
    else if (is("retry", Phase::decoding))
        questionMissed(event);
    else if (is("speak", Phase::thinking))
        speak(event);
    else if (is("answered", Phase::settling) || is("interrupted", Phase::settling))
        receipt(name, event);
    else
        return false;
    return true;
}

void LiveVoice::rehearsalReady()
{
    setPhase(Phase::ready);
    // The sample needs no microphone, so it goes on without waiting for the button.
    if (practice == PracticeInput::sample)
        return nextInput();
    display("Ready to listen", "Ask “" + wakeName() + ", what is the word on the slide?”",
            "Two questions. Recognition and replies stay on this Mac.", "Start listening");
    endAfter(120s, "No microphone was opened.");
}

void LiveVoice::receipt(const QString& name, const Json& event)
{
    const bool interrupted = name == "interrupted";
    // An interrupted receipt is valid only if this side has a cut pending, and an answered one
    // only if it has none.
    if (interrupted != cutPending_)
        return end("The reply receipt changed. No replay.");
    // The count must be the next in order: after two replies only 3 is accepted, and a repeated 2
    // or a skipped 3 ends the session.
    if (!repliesRemain() || wholeNumberAt(event, "count") != completed_ + 1)
        return end("The reply order changed.");

    ++completed_;
    failures_ = 0;
    // An interrupted reply counts towards the limit but is not announced as confirmed.
    if (!interrupted && privateChat() && !offRecord_ && verifiedClient_ && !launchSettings().offscreen)
        notify(onConfirmedPersonalReply);
    // Asked again now that the reply has been counted. Above, it told whether this receipt could
    // be due at all.
    if (!repliesRemain()) {
        return end(QString::number(completed_) +
                   (sdkTest ? " replies played. All simulated hand and mic resets passed. No Zoom room was joined."
                            : " live replies completed. Your microphone is off."));
    }

    if (practice == PracticeInput::sample) {
        display("Next sample", "Preparing the follow-up question.", "The microphone stays off.");
    } else {
        // With a limit of 3 and two replies completed, 2 + 1 equals the limit, so the next
        // question is the last.
        display(!ongoingLocal_ && completed_ + 1 == turnLimit ? "One more question" : "Next question",
                displayName() + " will listen again in a moment.",
                conversational() ? "Wait for Listening, then ask a follow-up."
                                 : "Wait for Listening, then begin with “" + wakeName() + ".”");
    }

    // The pause lets the end of the reply die away. A monitor holds somebody's words, which cannot wait.
    if (interruptMonitor_ || interrupted)
        nextInput();
    else
        after(paired() && !remoteInput() ? 350ms : 650ms, [this] { nextInput(); });
}

void LiveVoice::retry(const QString& message)
{
    if (++failures_ > toleratedFailures)
        return end(message + " Start again when ready.");

    setPhase(Phase::ready);
    QString state = "Try again";
    QString detail = openZoom() ? "App silent. Zoom stays open. Try again within 90 seconds."
                                : "Mic off. Choose Try again within 90 seconds.";
    // The state names the question being tried and the detail the ones done. With one of three
    // completed they read "2 of 3" and "1 of 3 complete."
    if (!ongoingLocal_)
        state += QString("  ·  %1 of %2").arg(completed_ + 1).arg(turnLimit);
    if (!ongoingLocal_ && completed_ > 0)
        detail.prepend(QString("%1 of %2 complete. ").arg(completed_).arg(turnLimit));
    display(state, message, detail, "Try again");
    // The texts above promise the same 90 seconds, so the two must change together.
    endAfter(90s, "The microphone stayed off. Start a new session when ready.");
}

} // namespace sollerin
