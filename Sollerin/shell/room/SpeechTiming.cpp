/*
 * Lets the user compose a phrase that is spoken several times with a set silence between, and
 * starts it as an excerpt. A starting plan fills a sheet, and on confirmation the form's fields
 * travel as JSON through timingPlan, which checks them and builds a fresh TimedSpeech for begin.
 * timingAvailable is asked before the sheet opens and again when it is answered, because a
 * session, a studio or a shutdown may have begun in between.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "platform/core/Text.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr int confirmButton = 1;

// The three fields of the speech-timing sheet.
class TimingForm : public ui::View {
public:
    // The frames are laid out from the bottom up: a title sits 29 units above its field's y, so
    // the phrase field at 104 has its title at 133 and the note fills 0 to 39.
    explicit TimingForm(const TimedSpeech& plan)
        : ui::View({404, 158})
        , phrase_(addField("Phrase", plan.phrase(), {0, 104, 402, 26}))
        , repeats_(addField("Repetitions · 2–12", QString::number(plan.repeats()), {0, 46, 177, 26}))
        , pause_(addField("Silence · 100–3000 ms", QString::number(plan.pauseMs()), {196, 46, 206, 26}))
    {
        add(new ui::Label("Up to 80 characters per phrase, 280 total and 40 seconds of audio. One second is 1000 ms.",
                          ui::font(12), ui::color::muted),
            {0, 0, 402, 39});
    }

    Json values() const
    {
        return {{"phrase", phrase_->text()}, {"repeats", integerIn(repeats_)}, {"pauseMs", integerIn(pause_)}};
    }

private:
    ui::TextField* addField(const QString& title, const QString& text, const QRectF& frame)
    {
        add(new ui::Label(title, ui::font(12, ui::Weight::medium), ui::color::muted),
            {frame.x(), frame.y() + 29, frame.width(), 18});
        auto* const field = add(new ui::TextField(text), frame);
        field->setFont(ui::font(15));
        field->setAccessibleName(title);
        return field;
    }

    // Gives a null Json unless the whole text is digits with an optional sign, so "2.5" or an
    // empty field carries no number into timingPlan. Digits too large for an int become 0, which
    // is what toInt returns on failure.
    static Json integerIn(const ui::TextField* field)
    {
        return matchesWhole(field->text(), "[+-]?[0-9]+") ? Json(field->text().toInt()) : Json();
    }

    ui::TextField* phrase_;
    ui::TextField* repeats_;
    ui::TextField* pause_;
};

} // namespace

bool PracticeRoom::timingAvailable() const
{
    // With devices off the speech plays on the Mac. With them on, they must be ready, have Zoom
    // audio confirmed and not allow the review to be skipped.
    const bool devicesAllow =
        !devices_->isOn() || (devices_->ready() && devices_->confirmedZoomAudio() && !devices_->canSkipReview());
    return personalChat() && !settings_.personalPresentation && !live_ && !studio_ && !shuttingDown_ && engineReady() &&
           devicesAllow;
}

std::optional<TimedSpeech> PracticeRoom::timingPlan(const Json& params)
{
    const auto phrase = textAt(params, "phrase");
    const auto repeats = wholeNumberAt(params, "repeats");
    const auto pause = wholeNumberAt(params, "pauseMs");
    // The size test refuses an object that carries extra keys beside the three that are read.
    if (!phrase || !repeats || !pause || params.size() != 3 || LiveVoice::replyIssue(*phrase))
        return std::nullopt;
    return TimedSpeech::create(*phrase, *repeats, *pause);
}

void PracticeRoom::openTiming()
{
    if (const auto plan = TimedSpeech::create("Oh", 5, 1'000))
        showTiming(*plan);
}

void PracticeRoom::showTiming(const TimedSpeech& plan)
{
    if (!timingAvailable() || hasSheet() || settings_.checkingRoom)
        return;

    // A null route means playback on this Mac; it decides the sheet's wording here and is compared
    // again when the user answers.
    const auto route = devices_->audio();
    const auto profile = currentProfile();
    const QString voice = labelOf(engine(), profile ? profile->voiceHost() : displayedHost(), effectiveVoice());
    auto* const sheet = new ui::Alert(
        "Speech timing", displayName() + "  ·  " + voice + '\n' +
                             (route ? "Review the rendered phrase before sending once to Zoom. No listening or chat."
                                    : "Mac playback only. No microphone or chat."));
    auto* const form = new TimingForm(plan);
    sheet->setAccessory(form);
    sheet->addButton("Cancel");
    sheet->addButton(route ? "Prepare for review" : "Play on this Mac");

    timingSheet_ = sheet;
    sheet->begin(
        window(), lifetime_.guard([this, form, route, host = displayedHost(), shownEngine = engine()](int response) {
            // Cleared before the response is looked at, so cancelling drops the pointer too.
            timingSheet_ = nullptr;
            // The user agreed to the voice and the destination that the sheet named.
            const bool asShown = displayedHost() == host && engine() == shownEngine && devices_->audio() == route;
            if (response != confirmButton || !timingAvailable() || !asShown)
                return;
            if (const auto chosen = timingPlan(form->values()))
                begin(PracticeInput::excerpt, {.excerpt = chosen->line(), .timedSpeech = chosen});
            else
                detail_->setText("Check the phrase, repetitions and pause limits. Nothing played.");
        }));
}

} // namespace sollerin
