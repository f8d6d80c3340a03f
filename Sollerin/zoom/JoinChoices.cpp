/*
 * Lays out the choices before a meeting and turns the state of the controls into one "join"
 * request. Changing the recording rule or the answer limit goes through selectRecording, which
 * clears the consents, rewrites the explanation and notifies the owner. Nothing is cached: request
 * reads the controls afresh on every call, so it cannot lag behind what the user sees.
 * checkSelection drives the same controls and judges them by what request then returns.
 */
#include "Sollerin/zoom/JoinChoices.h"

#include "platform/core/Lifetime.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// Fills the pop-up and decodes its index, so both uses must keep the same base.
constexpr int fewestAnswers = 2;
// Index in the segmented control; index 0 is the rule that requires recording off.
constexpr int allowSegment = 1;

QRectF row(double y, double height)
{
    return {18, y, 444, height};
}

} // namespace

JoinChoices::JoinChoices(const QSizeF& size, const Offer& offer)
    : View(size)
    , offer_(offer)
{
    setFill(ui::color::white, 12);
    add(new ui::Label(offer.group ? "Recording by others" : "Recording by the host",
                      ui::font(17, ui::Weight::semibold)),
        row(228, 24));
    recording_ = add(
        new ui::Segmented({"Require recording off", offer.group ? "Allow others to record" : "Allow host recording"},
                          [this] { selectRecording(); }),
        row(187, 33));
    recording_->setAccessibleName("Recording rule for this meeting");
    recording_->setSelected(0);
    recording_->segment(allowSegment)->setEnabled(offer.allowChoice);
    explanation_ = add(new ui::Label({}, ui::font(13), ui::color::secondaryLabel), row(127, 54));
    add(ui::panel(ui::color::separator, 0), row(120, 1));
    addDescription();

    // Ticking a consent must not go through selectRecording, which would clear the tick at once.
    const auto updateConsent = [this] { notify(changed); };
    if (offer.group) {
        participants_ =
            add(new ui::CheckBox("Everyone agrees to local transcription by Divu.", updateConsent), row(41, 28));
        chat_ =
            add(new ui::CheckBox("Everyone agrees I can share selected text with Codex.", updateConsent), row(11, 30));
    } else {
        if (offer.maxTurns)
            addAnswerLimit();
        chat_ =
            add(new ui::CheckBox("I agree to share my questions with the chat I pair.", updateConsent), row(17, 30));
    }
    // Runs last because it needs the consent boxes and the explanation label; it also fills in the
    // first explanation.
    selectRecording();
}

void JoinChoices::addDescription()
{
    if (offer_.group)
        add(new ui::Label(
                "You review each clip on this Mac. Only the words you select can reach your paired Codex chat."),
            row(74, 42));
    else if (offer_.maxTurns)
        add(new ui::Label("Just you and Divu. You grant each speaking turn."), row(48, 29));
    else
        add(new ui::Label(
                "This private test is for you and Divu only. Your Mac sends just the text of questions you address to Divu."),
            row(57, 49));
}

void JoinChoices::addAnswerLimit()
{
    add(new ui::Label("Answer limit for this meeting", ui::font(14, ui::Weight::medium)), row(84, 24));
    QStringList limits;
    // A maximum of 4 gives three items: 2, 3 and 4 answers.
    for (int limit = fewestAnswers; limit <= *offer_.maxTurns; ++limit)
        limits.append(QString::number(limit) + " answers");
    answerCount_ = add(new ui::PopUp(limits, [this] { selectRecording(); }), {316, 81, 147, 30});
    answerCount_->setAccessibleName("Maximum answers for this meeting");
}

void JoinChoices::selectRecording()
{
    // A consent holds for the rule and limit shown when it was given, so a change of either takes
    // it back.
    chat_->setChecked(false);
    if (participants_)
        participants_->setChecked(false);
    explanation_->setText(explanationText());
    notify(changed);
}

QString JoinChoices::explanationText() const
{
    // Must come first: with no choice on offer, the other texts would describe a rule the user
    // cannot pick.
    if (!offer_.allowChoice)
        return "This test window requires recording off. Divu never starts or stops a recording.";
    if (recording_->selected() != allowSegment)
        return "Divu leaves if Zoom reports local or cloud recording, even if paused. Divu never starts or stops a recording.";
    if (offer_.group)
        return "Divu can stay if Zoom reports local or cloud recording by others. Divu never makes a recording.";
    return "For this meeting, you can record locally or in the cloud. Choose this only with consent. Divu won’t make a recording.";
}

std::optional<Json> JoinChoices::request() const
{
    // The offer is tested again here, so a selected second segment yields no request unless the
    // offer allows it.
    const bool allowsRecording = offer_.allowChoice && recording_->selected() == allowSegment;
    if (!chat_->isChecked() || (participants_ && !participants_->isChecked()) ||
        (recording_->selected() != 0 && !allowsRecording))
        return std::nullopt;

    Json line{{"action", "join"}, {"chatConsent", "yes"}, {"allowHostRecording", allowsRecording ? "yes" : "no"}};
    if (offer_.group)
        line["participantsConsent"] = "yes";
    if (offer_.maxTurns) {
        // Without a pop-up or a chosen item there is no limit to send, so the request is withheld
        // rather than sent without one.
        if (!answerCount_ || answerCount_->currentIndex() < 0)
            return std::nullopt;
        // Index 0 is sent as "2" and index 3 as "5", as text rather than as a number.
        line["turnLimit"] = QString::number(answerCount_->currentIndex() + fewestAnswers);
    }
    return std::optional<Json>(std::in_place, std::move(line));
}

std::optional<QString> JoinChoices::requested(const char* key) const
{
    return textAt(request().value_or(Json()), key);
}

bool JoinChoices::consentsAreAskedInTurn()
{
    // The request must still be absent before each tick, which shows that one consent out of two
    // is not enough. Outside a group participants_ is null and is skipped.
    for (auto* const consent : {chat_, participants_}) {
        if (!consent)
            continue;
        if (request())
            return false;
        consent->setChecked(true);
        notify(changed);
    }
    return requested("chatConsent") == "yes" && (!offer_.group || requested("participantsConsent") == "yes");
}

bool JoinChoices::checkSelection()
{
    // Expects a freshly built view: recording off, no consent given. The order matters, since
    // consentsAreAskedInTurn ticks the boxes that the last test relies on.
    if (recording_->selected() != 0 || recording_->segment(allowSegment)->isEnabled() != offer_.allowChoice ||
        !consentsAreAskedInTurn() || requested("allowHostRecording") != "no")
        return false;

    if (offer_.maxTurns) {
        if (requested("turnLimit") != "2")
            return false;
        // With a maximum of 5 the last of four items has index 3, and 3 + 2 gives "5" again.
        // Calling selectRecording clears the consents; if they stayed, the next
        // consentsAreAskedInTurn would find a request too early and fail.
        answerCount_->setCurrentIndex(answerCount_->count() - 1);
        selectRecording();
        if (!consentsAreAskedInTurn() || requested("turnLimit") != QString::number(*offer_.maxTurns))
            return false;
    }
    if (!offer_.allowChoice)
        return true;

    recording_->setSelected(allowSegment);
    selectRecording();
    return consentsAreAskedInTurn() && requested("allowHostRecording") == "yes";
}

} // namespace sollerin
