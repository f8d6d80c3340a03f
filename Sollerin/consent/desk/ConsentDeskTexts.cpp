/*
 * Turns the desk's state into the words on the card. `render` starts from texts that suit the host
 * method without a notice, `describeStep` replaces them according to the media stage, the notice
 * and the method, and `describePerson` does so for the person whose turn it is. The button titles
 * chosen here must agree with what `advance` and `privateAnswer` do in the same state, since those
 * read the state and not the title.
 */
#include "Sollerin/consent/desk/ConsentDesk.h"

#include "Sollerin/realtime_audio/LiveBudget.h"

namespace sollerin {

// The same text is shown on the card and spoken by `renderNotice`, so the user reads exactly what
// the group will hear.
QString ConsentDesk::intro() const
{
    return "Hi, I’m " + (target_ ? target_->displayName : "your assistant") +
           ", an AI assistant. I’d like to send our audio to OpenAI so I can reply. OpenAI may keep it. Please tell the host anytime you’d like me to stop. Is that OK with everyone?";
}

void ConsentDesk::render()
{
    if (!ledger_ || attached_)
        return;
    // `prepare` sets the operator together with the ledger, so the test above also covers the
    // dereference below.
    const auto& scope = ledger_->scope();
    // A delegated session has no handoff client, yet it is still run by its own assistant, which the title must not
    // call by the other one's name.
    const auto named = operatorPeer_->handoffClient().value_or(operatorPeer_->client.value_or(QString()));
    const QString client = named == "claude" ? "CLAUDE CODE" : "CODEX";
    ConsentCard::Content content{
        .title = "SOLLERIN™    /    " + client + "    /    " + QString::number(scope.people) + " PEOPLE    /    " +
                 LiveBudget::durationLabel(scope.seconds),
        .headline = "Let everyone know before you start",
        .info = intro() + "\n\nSollerin won’t save a recording.",
        .state = "Tell the group in your own words. Confirm everyone agreed in the single handover that follows.",
    };
    describeStep(content);
    // The desk calls this on ticks too, and an equal key makes the card skip the work. At revision
    // 1 with a pending notice and no media, the id is followed by "1-1-0". A text that depends on
    // further state needs that state in the key, or it will not appear.
    card_.render(ledger_->id() + QString::asprintf("%d-%d-%d", ledger_->revision(), int(notice_), int(media_)),
                 content);
}

void ConsentDesk::describeStep(ConsentCard::Content& content) const
{
    // The order matters. Waiting for permission hides everything else, and an unsettled notice
    // comes before the people, because `advance` plays it first.
    if (media_ == Media::opening) {
        content.state = "Waiting for microphone access on this Mac…";
    } else if (notice_ == Notice::pending) {
        content.state =
            "Unmute the virtual mic first. This plays the introduction once, locally. No meeting audio is captured or sent to OpenAI.";
        content.main = "Introduce " + (target_ ? target_->displayName : "the assistant") + " now";
    } else if (notice_ == Notice::playing) {
        content.state = "Sending the introduction through the virtual microphone. Listening is off.";
    } else if (notice_ == Notice::failed) {
        content.headline = "The introduction could not be verified";
        content.state =
            "No automatic replay. Withdraw this check, verify the meeting mic and give the notice yourself.";
    } else if (ledger_->ready()) {
        content.headline = "Everyone confirmed";
        content.state = "Ready for the matching handover. This check stays on the Mac and expires in 90 seconds.";
    } else if (method_ == Method::spoken) {
        describePerson(content);
    } else {
        // No main button here: with the host method and the notice settled, `advance` has nothing
        // left to do, and agreement is given in the handover.
        content.headline = "One handover for the group";
        if (notice_ == Notice::played)
            content.state =
                "The introduction was sent. Make sure everyone heard it and agreed. Confirm once in the handover.";
    }
}

void ConsentDesk::describePerson(ConsentCard::Content& content) const
{
    const int people = ledger_->scope().people;
    // For slot 2 in a group of 3 the headline reads "Person 2 of 3". With no slot left it stays on
    // the last person.
    const QString person = QString::number(ledger_->nextSlot().value_or(people));
    content.headline = "Private check · Person " + person + " of " + QString::number(people);

    switch (ledger_->phase()) {
    case ConsentLedger::Phase::listening:
        content.state = media_ == Media::input ? "Say “I agree to the live audio.” Checking on this Mac only."
                                               : "Preparing the local audio input…";
        break;
    case ConsentLedger::Phase::review:
        content.state = "I heard agreement. Confirm the speaker only if you know it was person " + person +
                        " and heard a clear answer.";
        // These titles match the review phase in the desk: the main button confirms this slot, the
        // other discards the answer.
        content.main = "I confirm person " + person + " agreed";
        content.alternative = "Unclear · Discard";
        break;
    case ConsentLedger::Phase::uncertain:
        content.state = "I couldn’t verify the response. No agreement was saved for this person.";
        // The alternative keeps its empty title, so its button is hidden and resetting is the only
        // step offered.
        content.main = "Reset this check";
        break;
    default:
        content.state =
            "Ask first before this five-second local check. When ready, have just this person say “I agree to the live audio.” No recording is saved.";
        // The main button opens the devices to listen; the other records the agreement without
        // using the microphone.
        content.main = "They agreed to a local check · Listen";
        content.alternative = "They agreed privately";
    }
}

} // namespace sollerin
