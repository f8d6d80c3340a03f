/*
 * Builds the widgets of the signals window and ties them to the edit methods. Between the title
 * and the bottom line with its notice and buttons lies a scrolling list with a row for each
 * signal; the overlay's row is followed by its activity, detail and language options. Positions
 * are plain numbers, stacked by a running top, so blocks that share a top must keep clear of each
 * other. Current values are mostly left out here: the refresh that follows in open() fills them in
 * through the stored pointers.
 */
#include "Sollerin/listening/MeetingSignalsPanel.h"

#include "platform/core/Lifetime.h"
#include "platform/language/Language.h"
#include "platform/ui/Kit.h"

#include <QScrollArea>

namespace sollerin {
namespace {

constexpr QColor background{240, 245, 244};
constexpr double activityRowHeight = 25;
constexpr int activityColumns = 3;

// Hands back the widget it was given, so it can wrap a new widget inside an add call. Without an
// accessible name the widget's own is left untouched.
template <typename Widget>
Widget* identified(Widget* widget, const QString& identifier, const QString& accessibleName = {})
{
    widget->setObjectName(identifier);
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

ui::Label* note(const QString& text = {})
{
    return new ui::Label(text, ui::font(12), ui::color::secondaryLabel);
}

QStringList flagTitles()
{
    // "No flag" comes first, so each code sits one place after its index in overlayCountryCodes().
    // refreshLanguage adds that one and the country edit takes it off again.
    QStringList titles{"No flag"};
    for (const QString& code : overlayCountryCodes()) {
        const QString name = regionName(code);
        titles << (name.isEmpty() ? code : code + " · " + name);
    }
    return titles;
}

} // namespace

void MeetingSignalsPanel::build()
{
    window_ = std::make_unique<ui::Window>("Sollerin™ · Signals", QSizeF(708, 555));
    // The window can also be closed by its own controls, without our close(), and the refresh
    // timer must stop then too.
    window_->willClose = [this] { timer_.stop(); };
    window_->content()->setFill(background);
    window_->add(new ui::Label("Meeting signals", ui::font(23, ui::Weight::semibold)), {18, 514, 290, 29});
    summary_ = window_->add(note(), {20, 482, 500, 25});
    const auto editAddressing = [this] {
        close();
        notify(openAddressing);
    };
    window_->add(new ui::Button("Addressing…", editAddressing), {537, 475, 148, 34});

    // Rounds up to whole rows: ten activities in three columns give (10 + 2) / 3 = 4.
    const auto activityRows = (std::ssize(signals_.catalog().activities) + activityColumns - 1) / activityColumns;
    // The fixed positions leave room for three rows of activities. A fourth moves everything after
    // them down by 25; with three or fewer the extra is 0.
    const double extra = activityRowHeight * std::max<qsizetype>(0, activityRows - 3);
    // The top-left origin lets top grow down the list. 1108 is what eleven items of 77 and the
    // overlay's additional 261 add up to, so the height has to be kept in step with the items and
    // the steps in the loop.
    auto* rows = new ui::View({660, 1108 + extra}, ui::Origin::topLeft);
    rows->setFill(background);
    double top = 0;
    for (const auto& item : MeetingSignals::items()) {
        addSignalRow(*rows, item, top);
        if (item.id == "statusOverlay") {
            addActivityOptions(*rows, top + 69);
            // Details and language options share one top and interleave. Their first controls
            // start at 103, just below three activity rows, which take up 26 + 3 * 25 = 101.
            addDetailOptions(*rows, top + 69 + extra);
            addLanguageOptions(*rows, top + 69 + extra);
            // Moves past the options. Without extra rows the lowest option ends 313 below the
            // row's top, and the separator then comes at 261 + 75 = 336.
            top += 261 + extra;
        }
        rows->add(ui::panel(ui::color::separator, 0), {9, top + 75, 637, 1});
        top += 77;
    }
    auto* scroller = window_->add(new QScrollArea, {12, 65, 684, 406});
    scroller->setAccessibleName("Meeting signals");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setPalette(background);
    scroller->setWidget(rows);

    notice_ = identified(window_->add(note(), {20, 17, 370, 31}), "notice");
    const auto pauseLocally = [this] {
        // The mark tells the model that this is the user's own button. The Apply button in the
        // privacyPause row sends the same request without it.
        submit("signals_apply", {{"id", "privacyPause"}}, {.localPrivacyButton = true});
    };
    pause_ = window_->add(new ui::Button("Pause privately", pauseLocally), {393, 12, 148, 35});
    window_->add(new ui::Button("Done", [this] { close(); }), {552, 12, 131, 35});
}

void MeetingSignalsPanel::addSignalRow(ui::View& rows, const MeetingSignals::Item& item, double top)
{
    const QString id = item.id;
    const auto toggle = [this, id] {
        // The row is looked up at the click, because rows_ gets its entry only after this handler
        // has been made.
        submit("signals_configure", {{"id", id}, {"enabled", rows_.at(id).toggle->isChecked()}});
    };
    const auto apply = [this, id] { submit("signals_apply", {{"id", id}}); };

    rows.add(new ui::Label(item.title, ui::font(15, ui::Weight::semibold)), {10, top + 4, 385, 22});
    rows.add(note(item.detail), {10, top + 28, 409, 43});
    rows_[id] = {
        .toggle = rows.add(identified(new ui::CheckBox("Enabled", toggle), id, "Enable " + item.title),
                           {421, top + 33, 103, 23}),
        .apply =
            rows.add(identified(new ui::Button("Apply", apply), id, "Apply " + item.title), {538, top + 28, 106, 33}),
        .status = rows.add(new ui::Label({}, ui::font(12, ui::Weight::medium)), {421, top + 7, 223, 19}),
    };
}

void MeetingSignalsPanel::addActivityOptions(ui::View& rows, double top)
{
    const auto& catalog = signals_.catalog();
    rows.add(new ui::Label("Choose activities to show when enabled", ui::font(12, ui::Weight::medium)),
             {10, top, 379, 20});

    // Listed in catalog order, so editCorner can use the pop-up's index directly on the catalog.
    QStringList corners;
    for (const auto& corner : catalog.corners)
        corners << corner.title;
    rows.add(new ui::Label("Position"), {410, top, 66, 22});
    cornerPopup_ = rows.add(identified(new ui::PopUp(corners, [this] { editCorner(); }), "statusOverlay.corner",
                                       "Avatar activity position"),
                            {477, top - 5, 168, 29});

    for (const auto& activity : catalog.activities) {
        // The number of boxes made so far gives the next place: with four there already, 4 / 3
        // puts the fifth in row 1, column 1, at x = 11 + 210.
        const auto [row, column] = std::div(int(activityButtons_.size()), activityColumns);
        // Made without a title; refreshActivities writes the icon and caption.
        auto* box = identified(new ui::CheckBox({}, [this] { editActivities(); }), "statusOverlay." + activity.id);
        activityButtons_.push_back(rows.add(box, {11 + 210.0 * column, top + 26 + activityRowHeight * row, 205, 22}));
    }
}

// The key is both the option's name in the request and the end of the object name. The action
// keeps only the pointer, so the text must outlive the box; the callers pass string literals.
ui::CheckBox* MeetingSignalsPanel::overlaySwitch(const QString& title, const char* key)
{
    auto* box = identified(new ui::CheckBox(title), QString("statusOverlay.") + key);
    // Set after construction, since the action needs the pointer to its own box.
    box->action = [this, box, key] { editOverlay({{key, box->isChecked()}}); };
    return box;
}

void MeetingSignalsPanel::addDetailOptions(ui::View& rows, double top)
{
    showAgent_ = rows.add(overlaySwitch("Assistant", "showAgent"), {334, top + 106, 104, 25});
    showModel_ = rows.add(overlaySwitch("Model", "showModel"), {438, top + 106, 86, 25});
    resetWording_ =
        rows.add(new ui::Button("Reset wording", [this] { resetActivityCaptions(); }), {526, top + 105, 119, 28});
    identified(resetWording_, "statusOverlay.reset", "Restore default activity labels for the saved language");

    const QString& version = MeetingSignals::appVersion();
    showVersion_ = rows.add(overlaySwitch(version.isEmpty() ? "App version" : "App v" + version, "showVersion"),
                            {468, top + 142, 177, 25});
    showVersion_->setToolTip("Show the installed Sollerin™ version under the current activity.");

    modelInfo_ = rows.add(identified(new ui::Label, "statusOverlay.modelLabel"), {10, top + 183, 247, 22});
    // A long label stays on one line; refreshDetails puts the full text into the tooltip.
    modelInfo_->setWordWrap(false);
    sleepEyes_ =
        rows.add(overlaySwitch("Close eyes when disconnected", "closeEyesWhenDisconnected"), {266, top + 181, 245, 25});
    // The label lasts only as long as the pairing and is not stored, so the outcome is told in
    // other words than "Preference saved."
    const auto clearModel = [this] { editOverlay({{"modelLabel", ""}}, {.saved = "Model label cleared."}); };
    clearModel_ = rows.add(identified(new ui::Button("Clear model", clearModel), "statusOverlay.clearModel"),
                           {515, top + 177, 130, 28});
}

void MeetingSignalsPanel::addLanguageOptions(ui::View& rows, double top)
{
    const auto editCountry = [this] {
        // For "No flag" the index is -1, for which value() returns an empty text, and that is sent
        // as the code.
        editOverlay({{"countryCode", overlayCountryCodes().value(countryPopup_->currentIndex() - 1)}});
    };
    rows.add(new ui::Label("Flag"), {10, top + 109, 32, 20});
    countryPopup_ = rows.add(new ui::PopUp(flagTitles(), editCountry), {41, top + 103, 284, 29});
    identified(countryPopup_, "statusOverlay.countryCode",
               "Manual avatar flag. Changing the flag turns off automatic language.");

    rows.add(new ui::Label("Manual tag"), {10, top + 146, 98, 21});
    languageTag_ = rows.add(new ui::TextField, {110, top + 142, 56, 25});
    identified(languageTag_, "statusOverlay.language", "Caption language tag, two or three lowercase letters or blank");
    // Has to be set before the Set button is made, because the button takes over this same action.
    languageTag_->action = [this] { editLanguage(); };
    rows.add(new ui::Button("Set", languageTag_->action), {170, top + 138, 65, 30})
        ->setAccessibleName("Save caption language tag");
    rows.add(note("Tag or flag edits switch to manual."), {248, top + 145, 213, 20});

    const auto editMode = [this] {
        editOverlay({{"languageMode", automaticLanguage_->isChecked() ? "automatic" : "manual"}});
    };
    automaticLanguage_ =
        rows.add(identified(new ui::CheckBox("Follow voice language", editMode), "statusOverlay.languageMode"),
                 {10, top + 218, 191, 25});
    automaticLanguage_->setToolTip(
        "Use the active voice language. An unknown voice shows no flag. Turn off to restore manual choices.");

    const auto editEnglishFlag = [this] {
        // Follows the order of the pop-up's items. Whatever is not the second item is sent as US,
        // and refreshLanguage maps the value back the same way.
        editOverlay({{"englishCountryCode", englishFlag_->currentIndex() == 1 ? "GB" : "US"}});
    };
    englishFlag_ =
        rows.add(new ui::PopUp({"English · US 🇺🇸", "English · UK 🇬🇧"}, editEnglishFlag), {202, top + 215, 164, 29});
    identified(englishFlag_, "statusOverlay.englishCountryCode", "Flag for English in automatic mode");
    // Shows what is in force, which can differ from the manual tag and flag while the voice is
    // followed.
    effectiveIndicator_ = rows.add(new ui::Label({}, ui::font(12, ui::Weight::medium)), {379, top + 220, 266, 21});
    identified(effectiveIndicator_, "statusOverlay.effectiveLanguage");
}

} // namespace sollerin
