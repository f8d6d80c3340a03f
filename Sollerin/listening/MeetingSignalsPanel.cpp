/*
 * Runs the settings window for the meeting signals. A refresh, started by open, by the timer or
 * after an edit, asks the model for its signal list and writes the answer into the widgets. The
 * reply also brings a session and a revision, which are kept and sent back with the next change,
 * so that the model can refuse an edit made on an outdated view. Edits go through submit, which
 * puts the outcome into the notice line and refreshes again. The widgets must exist before a
 * refresh, so open builds the window first.
 */
#include "Sollerin/listening/MeetingSignalsPanel.h"

#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto refreshInterval = 600ms;

QString textOfReason(const QString& reason)
{
    static const std::map<QString, QString> texts = {
        {"ready", "Available now"},
        {"disabled", "Disabled"},
        {"inactive", "Idle"},
        {"unavailable", "Provider unavailable"},
        {"planned", "Planned"},
        {"alreadyActive", "In effect"},
        {"requiresLocalStart", "Requires a started solo session"},
        {"displayOnly", "Avatar display"},
        {"privatePause", "Privacy pause is active"},
        {"requiresContextual", "Already using the name"},
    };
    // A reason that is empty or not in the table still gets words, so the row never shows a raw
    // id.
    return texts.contains(reason) ? texts.at(reason) : "Unavailable";
}

} // namespace

MeetingSignalsPanel::MeetingSignalsPanel(MeetingSignals& model)
    : signals_(model)
{
}

MeetingSignalsPanel::~MeetingSignalsPanel() = default;

void MeetingSignalsPanel::open()
{
    // Built on the first call only. close() keeps the window object, so a later open reuses the
    // same widgets.
    if (!window_)
        build();
    notice_->clear();
    refresh();
    window_->present();
    // open() may be called while the window is already up; the running timer is then left alone.
    if (!timer_.isActive())
        timer_.repeat(refreshInterval, [this] { refresh(); });
}

void MeetingSignalsPanel::close()
{
    timer_.stop();
    if (window_)
        window_->close();
}

void MeetingSignalsPanel::refresh()
{
    const Reply reply = signals_.dispatch("signals_list", Json::object());
    const Json* rows = listAt(reply, "signals");
    const auto session = textAt(reply, "session");
    const auto revision = integerAt(reply, "revision");
    // If one of the three parts is absent, the widgets and the quoted session and revision stay as
    // they were.
    if (!rows || !session || !revision)
        return;

    // Must run before session_ is replaced, because it compares the new session with the old one.
    refreshLanguage(*session);
    refreshDetails();
    session_ = *session;
    revision_ = *revision;
    summary_->setText(addressing());
    refreshActivities();
    for (const Json& row : *rows)
        refreshRow(row);
}

void MeetingSignalsPanel::refreshLanguage(const QString& session)
{
    const auto& overlay = signals_.overlay();
    // The field is rewritten only if the saved tag differs from the one last written, or the
    // session changed. With "fr" saved and "de" just typed, a timer refresh finds "fr" on both
    // sides and leaves "de" in place.
    if (displayedLanguage_ != overlay.language || session != session_) {
        languageTag_->setText(overlay.language);
        displayedLanguage_ = overlay.language;
    }
    // Item 0 is "No flag", so the first code is item 1. A code that is not in the list gives -1
    // and lands on item 0.
    countryPopup_->setCurrentIndex(int(overlayCountryCodes().indexOf(overlay.countryCode)) + 1);
    countryPopup_->setToolTip("Saved manual setting · " + countryPopup_->currentText());
    automaticLanguage_->setChecked(overlay.followsVoice());
    englishFlag_->setCurrentIndex(overlay.englishCountryCode == "GB" ? 1 : 0);
    englishFlag_->setEnabled(overlay.followsVoice());

    const auto orElse = [](const QString& text, const char* instead) { return text.isEmpty() ? instead : text; };
    effectiveIndicator_->setText(
        "Selected · " + orElse(signals_.effectiveLanguage(), overlay.followsVoice() ? "Voice unknown" : "No tag") +
        " · " + orElse(signals_.effectiveCountryCode(), "No flag"));
}

void MeetingSignalsPanel::refreshDetails()
{
    const auto& overlay = signals_.overlay();
    showAgent_->setChecked(overlay.showAgent);
    showModel_->setChecked(overlay.showModel);
    showModel_->setEnabled(overlay.showAgent);
    showVersion_->setChecked(overlay.showVersion);
    sleepEyes_->setChecked(overlay.closeEyesWhenDisconnected);

    const QString model = signals_.overlayModelLabel();
    modelInfo_->setText(model.isEmpty() ? "No model reported by the paired chat." : "Model for this chat · " + model);
    modelInfo_->setToolTip(modelInfo_->text());
    clearModel_->setEnabled(!model.isEmpty());
}

void MeetingSignalsPanel::refreshActivities()
{
    const auto& overlay = signals_.overlay();
    const auto& catalog = signals_.catalog();
    // Taken for the saved language, not the effective one, so the labels do not change with the
    // voice that is speaking.
    const Captions wording = overlay.captions(overlay.language);
    // Buttons and catalog activities share one index, because the buttons were added in catalog
    // order. editActivities relies on the same match.
    for (std::size_t index = 0; index < activityButtons_.size(); ++index) {
        const auto& activity = catalog.activities[index];
        auto* box = activityButtons_[index];
        box->setChecked(overlay.activities.contains(activity.id));
        const QString caption = wording.contains(activity.id) ? wording.at(activity.id) : activity.caption;
        if (const QString title = activity.icon + "  " + caption; title != box->title()) {
            box->setTitle(title);
            box->setToolTip(title);
            box->setAccessibleName("Show avatar activity " + caption);
        }
    }
    resetWording_->setEnabled(!wording.empty());
    const auto corner = std::ranges::find(catalog.corners, overlay.corner, &OverlayCatalog::Corner::id);
    cornerPopup_->setCurrentIndex(int(corner - catalog.corners.begin()));
}

void MeetingSignalsPanel::refreshRow(const Json& signal)
{
    const QString id = textAt(signal, "id").value_or("");
    const QString reason = textAt(signal, "reason").value_or("");
    const auto availability = textAt(signal, "availability");
    const bool enabled = boolAt(signal, "enabled") == true;
    const bool active = boolAt(signal, "active") == true;

    // at() throws for an unknown id, so the model may list only signals for which build() made a
    // row.
    const Row& row = rows_.at(id);
    row.toggle->setEnabled(availability != "planned");
    row.toggle->setChecked(enabled);
    row.apply->setEnabled(boolAt(signal, "canApply") == true);
    // Hidden where applying is out of the question. In other states the button stays in view,
    // greyed out unless canApply is true.
    row.apply->setHidden(availability == "planned" || id == "statusOverlay" || reason == "unavailable");
    // An effect can outlast its switch, so being active is shown ahead of the reason.
    if (active)
        row.status->setText(enabled ? "In effect" : "In effect · disabled for new requests");
    else
        row.status->setText(textOfReason(reason));
    row.status->setColor(active ? ui::color::green : ui::color::secondaryLabel);
    // The row's switch is not looked at, since the user's own pause button works even while that
    // signal is off.
    if (id == "privacyPause")
        pause_->setEnabled(!active && availability == "supported");
}

void MeetingSignalsPanel::submit(const QString& action, const Json& request, MeetingSignals::Sender sender,
                                 Wording wording)
{
    const Reply reply =
        signals_.dispatch(action, merged(request, {{"session", session_}, {"revision", revision_}}), sender);
    const auto error = refusalWords.parse(textAt(reply, "error"));
    // Asked ahead of success, so that an ended pairing is reported even if the request itself
    // succeeded.
    if (boolAt(reply, "sessionEnded") == true)
        notice_->setText("Pairing ended to discard the current turn.");
    else if (succeeded(reply) && action == "signals_apply")
        notice_->setText("Signal applied.");
    else if (succeeded(reply))
        notice_->setText(wording.saved ? wording.saved : "Preference saved.");
    else if (error == Refusal::stale)
        notice_->setText("The meeting changed. Review the current state and try again.");
    else if (error == Refusal::invalid && wording.invalid)
        notice_->setText(wording.invalid);
    else
        notice_->setText("This signal is unavailable in the current state.");
    // Needed after a failure too: it fetches the current session and revision, so the next try no
    // longer quotes the stale ones.
    refresh();
}

// Sends the switch as the model holds it now, where editOverlayAsShown reads it from the check
// box.
void MeetingSignalsPanel::editOverlay(const Json& options, Wording wording)
{
    submit("signals_configure", merged(options, {{"id", "statusOverlay"}, {"enabled", signals_.overlayEnabled()}}), {},
           wording);
}

void MeetingSignalsPanel::editOverlayAsShown(const Json& options)
{
    const auto row = rows_.find("statusOverlay");
    if (row == rows_.end())
        return;
    submit("signals_configure",
           merged(options, {{"id", "statusOverlay"}, {"enabled", row->second.toggle->isChecked()}}));
}

void MeetingSignalsPanel::editActivities()
{
    // The request carries the whole selection, not just the box that changed; with none ticked it
    // is an empty array.
    Json checked = Json::array();
    for (std::size_t index = 0; index < activityButtons_.size(); ++index) {
        if (activityButtons_[index]->isChecked())
            checked.push_back(signals_.catalog().activities[index].id);
    }
    editOverlayAsShown({{"activities", checked}});
}

void MeetingSignalsPanel::editCorner()
{
    const auto& corners = signals_.catalog().corners;
    const int selected = cornerPopup_->currentIndex();
    // A pop-up without a selection gives -1, which must be caught before the cast to an unsigned
    // index.
    if (selected >= 0 && std::size_t(selected) < corners.size())
        editOverlayAsShown({{"corner", corners[std::size_t(selected)].id}});
}

void MeetingSignalsPanel::resetActivityCaptions()
{
    editOverlayAsShown({{"captions", Json::object()}});
}

void MeetingSignalsPanel::editLanguage()
{
    // Forgetting the last written tag makes the refresh in submit rewrite the field, so a rejected
    // entry gives way to the tag that is still saved.
    displayedLanguage_.reset();
    editOverlay({{"language", languageTag_->text()}},
                {.invalid = "Use two or three lowercase letters or leave blank."});
}

} // namespace sollerin
