/*
 * Carries one question from recognition to the wait for its reply. A draft goes from
 * draftArrived() through review() to finishReview(), which sends the bridge a confirm or a
 * discard; once the bridge has accepted a question, questionQueued() stops the review clock and
 * moves to thinking. Misses go to questionMissed(), which listens again, offers a retry or ends
 * the session. The phase ties the steps together: a late answer from the sheet is dropped when it
 * has moved on, and the waits for the bridge carry a deadline that ends the session.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Fields.h"
#include "platform/ui/Sheet.h"

namespace sollerin {
namespace {

using Settle = TurnContinuation::Settle;

// The values are compared with the choice from the sheet, so they must follow the addButton()
// order in review(): 0 sends, 1 tries again. Stop comes third, has no name here and is treated as
// neither.
enum DraftButton { sendQuestionButton, tryAgainButton };

// Counted in UTF-16 units, so a character outside the basic plane, such as many emoji, uses up two
// of the 1,400.
constexpr qsizetype maxDraftUtf16Units = 1'400;
constexpr qsizetype shownQuestionGraphemes = 110;

bool draftSized(const QString& text)
{
    return !text.isEmpty() && text.size() <= maxDraftUtf16Units;
}

} // namespace

void LiveVoice::nextInput()
{
    if (practice != PracticeInput::sample)
        return listen();
    setPhase(Phase::decoding);
    display(QString("Sample %1 of 2").arg(completed_ + 1), "Recognizing a generated question…",
            "Microphone off. No meeting or chat connection.");
    endAfter(40s, "The sample timed out.");
    send("sample");
}

void LiveVoice::listenAfter(Seconds delay)
{
    setPhase(Phase::settling);
    after(delay, [this] { listen(); });
}

bool LiveVoice::requiresDraftReview() const
{
    return reviewEveryQuestion || (localConversation() && PersonalChatSettings(Defaults::standard()).reviewAll());
}

bool LiveVoice::reviewMiss() const
{
    return !(mayHideDrafts() && PersonalChatSettings(Defaults::standard()).hideDrafts());
}

void LiveVoice::draftArrived(const Json& event)
{
    // Open input is settled first, then the same event comes back in here. The copy captured by
    // the lambda keeps it alive until then.
    if (continuousInput())
        return resolveInput(Settle::stop, std::nullopt, [this, event] { draftArrived(event); });

    const auto id = textAt(event, "id");
    const QString heard = textAt(event, "heard").value_or(QString());
    // The id goes back to the bridge with the confirm or discard, so a draft without a well-formed
    // one could never be answered. A direct Zoom session shows no drafts at all.
    if (directZoom() || !parseUuid(id) || !draftSized(heard))
        return end("Couldn’t display a private draft.");
    timing_.decoded = timing_.checkStarted = uptime();
    timing_.speechEnd.reset();
    reportTimes();
    review(*id, heard);
}

void LiveVoice::review(const QString& id, const QString& text)
{
    // A primary button that is itself a window has no parent, so there would be nothing to attach
    // the sheet to.
    if (launchSettings().offscreen || panel_.primary->isWindow())
        return end("No window for local review.");
    setPhase(Phase::reviewing);
    display("Review question", "Your draft is private until you send it.", "Microphone off. Nothing has been sent.");
    if (phase_ != Phase::reviewing)
        return;

    QString policy =
        "This session requires private review. You can hide drafts only in a personal chat without shared devices.";
    // This text and the checkbox below test the same mayHideDrafts(), so the explanation agrees
    // with whether the box can be ticked.
    if (mayHideDrafts())
        policy =
            "Hide future drafts in personal chats on this Mac. Unclear speech stays private. Turn drafts back on in Voice & quality.";
    else if (requiresDraftReview())
        policy = "Review every question is on. To change it, open Voice & quality before your next personal chat.";

    auto* const sheet = new ui::Alert("Send this question to " + title(client) + "?",
                                      "Edit the draft or try again. The microphone is off.\n\n" + policy);
    auto* const hideDrafts = sheet->addSuppression("Don’t display again");
    hideDrafts->setEnabled(mayHideDrafts());
    hideDrafts->setAccessibleDescription(policy);

    auto* const draft = new ui::TextView(text, ui::font(15));
    draft->document()->setDocumentMargin(6);
    draft->setAccessibleName("Private question draft");
    draft->setTabChangesFocus(true);
    draft->moveCursor(QTextCursor::End);
    ui::setFrame(draft, {0, 0, 420, 104});
    sheet->setAccessory(draft);
    sheet->addButton("Send question");
    sheet->addButton("Try again");
    sheet->addButton("Stop")->setKeyEquivalent(Qt::Key_Escape);

    draftSheet_ = sheet;
    endAfter(85s, "The draft expired. Nothing was sent.");
    const auto finish = weakly([this, id, hideDrafts](const QString& edited, int choice) {
        finishReview(id, edited, choice, hideDrafts->isEnabled() && hideDrafts->isChecked());
    });
    sheet->begin(panel_.primary->window(), [draft, finish](int choice) {
        // simplified() turns line breaks, tabs and runs of spaces into single spaces, so a pasted
        // paragraph arrives as one line. The text is read before the field is emptied, which keeps
        // the draft from lingering in the widget.
        const QString edited = draft->text().simplified();
        draft->setText({});
        finish(edited, choice);
    });
    draft->setFocus();
}

void LiveVoice::finishReview(const QString& id, const QString& text, int choice, bool hideDrafts)
{
    // A choice that arrives after the deadline or a stop has already ended the review must not
    // send anything.
    if (phase_ != Phase::reviewing)
        return;
    draftSheet_ = nullptr;
    setPhase(Phase::decoding);
    endAfter(5s, "The connection ended during review.");

    if (choice == tryAgainButton)
        return send("discard", {{"id", id}});
    if (choice != sendQuestionButton)
        return end("Voice session stopped. Draft discarded.");
    // Checked again because editing can empty the draft or push it past the limit: 1,400 units
    // pass, 1,401 end the session.
    if (!draftSized(text) || hasControlCharacter(text))
        return end("Please use a question of 1 to 1,400 characters. Nothing was sent.");
    hideDraftsOnQueue_ = hideDrafts && mayHideDrafts();
    send("confirm", {{"id", id}, {"text", text}});
}

bool LiveVoice::discardLocalDraft()
{
    if (phase_ != Phase::reviewing || !draftSheet_ || !ui::sheetParent(draftSheet_))
        return false;
    // Closing the sheet with the Try again choice takes the same path as a click, so the draft is
    // wiped and the bridge gets its discard.
    ui::endSheet(draftSheet_, tryAgainButton);
    return true;
}

void LiveVoice::attributionPending()
{
    timing_.decoded = timing_.chatStart = uptime();
    reportTimes();
    setPhase(Phase::attributing);
    if (continuousInput()) {
        display("Still listening", title(client) + " is considering your words. Continue whenever you like.",
                "Mac mic on · I’ll wait until you finish.");
    } else {
        display("Considering a turn", title(client) + " is deciding whether this turn is for " + displayName() + ".",
                naturalLocal_ ? "Private one-to-one chat. Microphone paused." : "The virtual mic is silent.");
    }
    endAfter(40s, "The chat did not finish checking this turn. Voice session stopped.");
}

void LiveVoice::attributionSkipped()
{
    // A turn meant for someone else is no failure. Of the three ways on, only the natural local
    // chat has to prove here that it is still authorized and on its verified route, and it ends
    // when it can't.
    if (continuousInput())
        advanceContinuousInput();
    else if (!naturalLocal_)
        continueSoloListening();
    else if (authorizedToListen() && profileRouteVerified())
        listenAfter(180ms);
    else
        end(sentence::chatUnconfirmed);
}

void LiveVoice::questionQueued(const QString& heard)
{
    // The wish to see no more drafts counts only once the draft that came with it has been accepted.
    if (std::exchange(hideDraftsOnQueue_, false) && phase_ == Phase::decoding && mayHideDrafts())
        Defaults::standard().set(PersonalChatSettings::hideDraftsKey, true);

    const double now = uptime();
    // Stamps set by draftArrived() or attributionPending() are kept; only a question that came
    // straight through gets the present time.
    timing_.decoded = timing_.decoded.value_or(now);
    timing_.chatStart = timing_.chatStart.value_or(now);
    // With a check begun at 100 and now at 112.5, this adds 12.5 seconds; with none begun it adds
    // now minus now, zero. Clearing the start keeps the same review from being counted twice.
    timing_.reviewTime += now - std::exchange(timing_.checkStarted, std::nullopt).value_or(now);
    reportTimes();
    quietSince_.reset();
    setPhase(Phase::thinking);

    const QString shown = prefixGraphemes(heard, shownQuestionGraphemes);
    if (directZoom() && !shown.isEmpty())
        notify(onPrivateTurn, "Question · " + shown);
    if (openZoom()) {
        if (!openStarted_)
            return end("Solo listening was not started.");
        soloReply_.arm(request_, now);
    }
    showWaitingForReply(shown);
    endAfter(120s, "The selected chat didn’t reply in time. No answer will be replayed.");
}

void LiveVoice::showWaitingForReply(const QString& question)
{
    const QString waiting = "Waiting for " + title(client);
    // openZoom() is asked first, since a session for which directZoom() also holds would otherwise
    // be told to unmute for the turn.
    if (openZoom()) {
        display(waiting, "Addressed question received. The virtual mic is silent.",
                "Zoom stays open. Stop cancels this reply.");
    } else if (directZoom()) {
        display(waiting, "Addressed question received. Check permission and unmute " + displayName() + " in Zoom.",
                "Check that Zoom says Mute for this turn.", "Zoom mic open · Allow turn");
    } else if (rehearsal()) {
        display("Preparing reply", "“" + question + "”",
                "The local audio check runs while " + displayName() + " is muted.");
    } else {
        display(waiting, question.isEmpty() ? "Preparing a response…" : "You asked “" + question + "”",
                continuousInput() ? "Mac mic on · Keep talking if you need to."
                                  : "Microphone off while the selected chat answers.");
    }
}

void LiveVoice::questionMissed(const Json& event)
{
    const QString reason = textAt(event, "reason").value_or(QString());
    const bool failed = reason == "recognition_failed";
    if (continuousInput() && failed)
        return resolveInput(Settle::stop, std::nullopt, [this, event] { questionMissed(event); });
    if (continuousInput())
        return advanceContinuousInput();

    missedSpeech_ = failed;
    if (directZoom() && isOneOf(reason, "silence", "unaddressed"))
        return continueSoloListening();
    // An event with extra fields doesn't qualify for the silent resume and falls through to the
    // messages below.
    if (hasExactlyKeys(event, {"event", "reason"}) && resumeLocalMiss(reason, Phase::decoding))
        return;

    if (practice == PracticeInput::mic)
        retry("Try “" + wakeName() + ", read the word” or “" + wakeName() + ", can you spell it?”");
    else if (practice == PracticeInput::sample)
        end("The Mac could not recognize the sample. No audio was played for this turn.");
    else if (reason == "silence" && remoteInput())
        retry("No clear speech reached the virtual speaker. Check the other app’s output.");
    else if (reason == "silence")
        retry("I couldn’t make out any words. Speak close to the microphone after Listening appears.");
    else if (failed)
        retry("Speech recognition was unavailable. Your question stayed on this Mac.");
    else
        retry("Please start with “" + wakeName() + "” and ask again.");
}

// In an ongoing chat a miss is no failure. False when that rule does not apply.
bool LiveVoice::resumeLocalMiss(const QString& reason, Phase from)
{
    if (!ongoingLocal_ || !localVoiceAuthorized_ || phase_ != from || !isOneOf(reason, "silence", "unaddressed"))
        return false;

    const bool nothingPending = !stageWindow_ && !readerOpening_ && !draftSheet_ && !timing_.checkStarted &&
                                !hideDraftsOnQueue_ && !profileSent_ && !playbackID_ && !cutPending_;
    const bool sameChat = allowsOngoing() && !offRecord_ && pairedAssistantTitle() && peerCurrent();
    if (nothingPending && sameChat && profileRouteVerified())
        listen();
    else
        end(sentence::chatUnconfirmed);
    // True even after end(): the miss has been dealt with, and the caller must not offer a retry
    // on top.
    return true;
}

} // namespace sollerin
