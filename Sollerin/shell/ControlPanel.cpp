/*
 * Builds the settings drawer: a rail of pages that is made once, and beside it an area whose
 * controls are replaced at each render. A render stores the page and the update status, marks the
 * rail entry, clears the area and draws the page from the tables here or with the methods for
 * updates and uninstall. Pressing an entry or a row only reports a word, and the page changes when
 * render is called again. The same words are object names, by which render finds the control that
 * had the keyboard.
 */
#include "Sollerin/shell/ControlPanel.h"

#include "Sollerin/common/EditionInfo.h"
#include "Sollerin/shell/AppIcon.h"
#include "Sollerin/shell/WebSite.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

using Page = ControlPanel::Page;
using ui::Weight;

struct PageLook {
    const char* title;
    const char* symbol;
};

// Indexed by the value of Page, so the order must be that of the enum: Page::devices is 3 and
// finds "Devices". A page added to one needs its entry at the same position in the other.
constexpr PageLook pageLooks[] = {
    {"Workspace", "square.grid.2x2"},
    {"Appearance", "person.crop.square"},
    {"Voice & AI", "waveform"},
    {"Devices", "web.camera"},
    {"Meetings", "rectangle.on.rectangle"},
    {"Privacy", "lock.shield"},
    {"Updates & app", "arrow.triangle.2.circlepath"},
    {"Uninstall", "trash"},
};

const PageLook& lookOf(Page page)
{
    return pageLooks[std::to_underlying(page)];
}

struct Row {
    const char* symbol;
    QString title;
    QString detail;
    // Reported through perform when the row is pressed, looked up in worksWhileBusy, and used as
    // the row's object name. Within a page it must be unique, or the keyboard could return to the
    // wrong row.
    QString word;
};

std::vector<Row> rowsOf(Page page)
{
    switch (page) {
    case Page::home:
        return {
            {"person.crop.circle", "Host profiles", "Choose a name, character and voice.", "profiles"},
            {"waveform", "Voice & quality", "Set speech timing and natural conversation.", "voicePrefs"},
            {"rectangle.stack", "Stage and screen", "Prepare slides or open the audience window.", "screen"},
            {"sparkles", "Your brand", "Show your name and logo on the avatar video.", "brand"},
            {"arrow.triangle.2.circlepath", "Updates & app", "Check for updates, read release notes or uninstall.",
             "updates"},
        };
    case Page::avatar:
        return {
            {"person.crop.circle", "Host profiles", "Switch or edit your characters.", "profiles"},
            {"slider.horizontal.3", "Customize avatar", "Adjust the current 3D appearance.", "custom"},
            {"circle.lefthalf.filled", "Change 2D / 3D", "Switch this host’s rendering style.", "style"},
            {"speedometer", "GPU & rendering", "Adjust local quality and frame rate.", "gpu"},
            {"face.smiling", "Expressions", "Toggle neutral expressions only.", "neutral"},
            {"wind", "Natural motion", "Toggle idle motion and automatic blinks.", "idle"},
        };
    case Page::voice:
        return {
            {"waveform", "Voice & quality", "Choose speech and follow-up settings.", "voicePrefs"},
            {"play.circle", "Preview voice", "Listen to the selected voice locally.", "preview"},
            {"metronome", "Speech timing", "Test a phrase and pauses.", "timing"},
            {"clock", "Live time & cost", "See estimates and session limits.", "budget"},
            {"creditcard", "Monthly access", "Review optional paid voice permissions.", "paid"},
        };
    case Page::devices:
        return {
            {"web.camera", "Virtual devices", "Set up camera, mic and speaker routes.", "devices"},
            {"rectangle.stack", "Stage and screen", "Control what the audience can see.", "screen"},
            {"rectangle.inset.filled", "Avatar viewer", "Open or close the independent viewer.", "viewer"},
            {"video", "Avatar preview", "Pause or resume the avatar.", "camera"},
        };
    case Page::meetings:
        return {
            {"arrow.triangle.branch", "Meeting path", "Choose how your host connects.", "routes"},
            {"hand.raised", "Meeting signals", "Set listening, privacy and turn-taking.", "signals"},
            {"rectangle.on.rectangle", "Rehearsal room", "Check the local rehearsal setup.", "rehearse"},
            {"clock", "Live time & cost", "Adjust GPT-Live timing.", "budget"},
        };
    case Page::privacy:
        return {
            {"person.badge.key", "Assistant access", "Manage local control from this Mac.", "access"},
            {"hand.raised", "Meeting signals", "Manage privacy and voice signals.", "signals"},
            {"person.crop.circle.badge.xmark", "Withdraw consent", "Stop control and revoke saved access.", "withdraw"},
            {"doc.text", "Terms of use", "Read the terms on " + webSiteName() + ".", "terms"},
            {"lock", "Privacy", "See what the app stores and sends.", "privacyLink"},
            {"bubble.left", "Report a problem", "Open the private reporting form.", "report"},
        };
    // Updates and uninstall end up here. They have no rows, since render draws them with methods
    // of their own.
    default:
        return {};
    }
}

QString subtitleOf(Page page, const ControlPanel::Content& content)
{
    switch (page) {
    case Page::home:
        return content.profile + "  ·  " + capitalized(content.voice) + "  ·  " + content.styleName;
    case Page::avatar:
        return content.profile + "  ·  " + content.styleName;
    case Page::voice:
        return "Local voice and optional GPT-Live";
    case Page::devices:
        return "Private, local media controls";
    case Page::meetings:
        return "Provider and session settings";
    default:
        return "Access, preferences and support";
    }
}

// Rows whose word is missing from this list are disabled while the content is busy, so a new row
// is too until its word is added.
bool worksWhileBusy(const QString& word)
{
    return isOneOf(word, "terms", "privacyLink", "report", "withdraw", "neutral", "idle", "updates", "budget", "gpu",
                   "signals");
}

// A row is one button that draws its symbol and texts itself, so a click anywhere on it presses it.
class SettingsRow : public ui::Button {
public:
    // Handed in by the panel, because its palette is private and this class stands outside it.
    struct Colors {
        QColor symbol;
        QColor title;
        QColor detail;
    };

    SettingsRow(Row row, const Colors& colors)
        : row_(std::move(row))
        , colors_(colors)
    {
        // Lets render find the row again after it has rebuilt the page.
        setObjectName(row_.word);
        setAccessibleName(row_.title);
        setAccessibleDescription(row_.detail);
        setFace(ui::color::white, 12);
        setTint(colors.symbol);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first, so that the symbol and the texts land on top of the
        // button's face.
        Button::paintEvent(event);
        QPainter painter(this);
        const auto area = ui::beginDrawing(painter, this);
        painter.setOpacity(isEnabled() ? 1 : 0.56);
        if (!hasFocus())
            ui::strokeRounded(painter, area, 12, ui::withAlpha(colors_.title, 0.07));
        ui::drawSymbol(painter, row_.symbol, {15, 23, 24, 25}, colors_.symbol);
        ui::drawTextBox(painter, row_.title, {53, 16, 327, 22}, ui::font(15, Weight::semibold), colors_.title);
        ui::drawTextBox(painter, row_.detail, {53, 39, 335, 26}, ui::font(13), colors_.detail, {.smallestScale = 0.85});
        ui::drawSymbol(painter, "chevron.right", {393, 25, 14, 22}, colors_.detail, Weight::bold);
    }

private:
    Row row_;
    Colors colors_;
};

} // namespace

// Only white space starts a new word: "deep sea-BLUE" becomes "Deep Sea-blue". Looking back at the
// result instead of the input is fine, as a change of case does not touch spaces.
QString capitalized(const QString& text)
{
    auto result = text.toLower();
    for (qsizetype index = 0; index < result.size(); ++index) {
        if (index == 0 || result[index - 1].isSpace())
            result[index] = result[index].toUpper();
    }
    return result;
}

// The close button is added to the panel itself and not to the area, so that it outlives the
// clearing of the area at each render. It comes after the area because their frames overlap.
ControlPanel::ControlPanel()
    : View(designSize, ui::Origin::topLeft)
    , rail_(add(new View({0, 0}, ui::Origin::topLeft), {0, 0, 207, 728}))
    , area_(add(new View({0, 0}, ui::Origin::topLeft), {207, 0, 469, 728}))
    , closeButton_(add(new ui::Button({}, [this] { close(); }), {624, 24, 30, 30}))
{
    setFill(snow);
    setAccessibleName("Sollerin settings");
    buildRail();
    add(ui::panel(ui::color::separator, 0), {675, 0, 1, 728});

    closeButton_->setText("Close");
    closeButton_->setSymbol("xmark", 14);
    closeButton_->setFace({230, 239, 237}, 14);
    closeButton_->setTint(ink);
    closeButton_->setAccessibleName("Close control panel");
    closeButton_->setToolTip("Close control panel (Esc)");
    closeButton_->setKeyEquivalent(Qt::Key_Escape);
    // The drawer starts out hidden, and the first render whose content is present shows it.
    hide();
}

// Runs once, from the constructor. Later calls change only the tints, descriptions, marker and
// dot, through the pointers kept here.
void ControlPanel::buildRail()
{
    const auto text = [this](const QString& words, int size, Weight weight, const QColor& color, const QRectF& frame) {
        return rail_->add(new ui::Label(words, ui::font(size, weight), color), frame);
    };
    rail_->setFill(navy);
    // Added before the entries so that it lies beneath them. Their clear faces let it show
    // through.
    marker_ = rail_->add(ui::panel({32, 86, 81}, 10), {11, 137, 185, 42});
    rail_->add(new ui::ImageView, {14, 25, 42, 42})->setImage(appIconImage(168));
    text("Sollerin™", 16, Weight::bold, ui::color::white, {61, 29, 141, 25});
    text("Control panel", 12, Weight::medium, dim, {61, 51, 133, 18});
    text("ON THIS MAC", 11, Weight::semibold, dim, {22, 105, 155, 17});
    text("SOFTWARE", 11, Weight::semibold, dim, {22, 438, 158, 17});

    for (const auto page : pageWords.cases()) {
        // Uninstall is reached from the updates page and gets no entry. As nav_ has no key for it,
        // highlight must not be called with it: the lookup there would insert a null pointer and
        // then use it.
        if (page == Page::uninstall)
            continue;
        const QString word = pageWords.word(page);
        // Entries stand 48 apart, and updates drops a further 35 to clear the "SOFTWARE" heading.
        // Home is at 138, devices at 138 + 48 * 3 = 282, and updates at 138 + 48 * 6 + 35 = 461.
        const double top = 138 + 48 * std::to_underlying(page) + (page == Page::updates ? 35 : 0);
        auto* entry = rail_->add(new ui::Button(QString("  ") + lookOf(page).title), {24, top, 174, 40});
        entry->action = [this, word] { notify(choose, word); };
        entry->setObjectName(word);
        entry->setAccessibleName(lookOf(page).title);
        entry->setFont(ui::font(14, Weight::semibold));
        entry->setSymbol(lookOf(page).symbol, 16);
        entry->setFace(ui::color::clear, 9);
        entry->setTitleAlignment(Qt::AlignLeft);
        nav_[page] = entry;
    }

    dot_ = text("1", 13, Weight::bold, ui::color::white, {171, 472, 18, 18});
    dot_->setAlignment(Qt::AlignCenter);
    dot_->setFill({180, 33, 66}, 9);
    // The dot lies on the updates entry, and a click on it must still reach that entry.
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dot_->hide();

    const auto& edition = EditionInfo::current();
    text("MAC  /  " + edition.version, 11, Weight::semibold, dim, {22, 653, 171, 18});
    text("Build " + QString::number(edition.build), 16, Weight::bold, ui::color::white, {22, 674, 171, 22});
}

// May be called again for the page that is already shown, for instance with a new status. Since
// that replaces the controls, the keyboard's place is noted at the start as an object name and
// looked up again at the end.
void ControlPanel::render(Page page, const Content& content)
{
    // Must be read before the call to show below, or a drawer that is just opening would not take
    // the keyboard.
    const bool wasHidden = isHidden();
    const QPointer focused = window()->focusWidget();
    const bool focusOnPage = focused && area_->isAncestorOf(focused);
    // Copied now, because the focused control does not survive the clearing of the area.
    const QString focusedWord = focusOnPage ? focused->objectName() : QString();

    snapshot_ = content.updates;
    page_ = page;
    // Without present the page is still rebuilt, but the drawer's visibility stays as it was. A
    // hidden drawer can thus be kept up to date without opening.
    if (content.present)
        show();
    // Uninstall counts as part of updates, for the marked entry as well as for the "SOFTWARE"
    // heading.
    const auto highlighted = page == Page::uninstall ? Page::updates : page;
    highlight(highlighted);

    // The rail holds the keyboard while the page's controls are replaced, and keeps it if theirs is gone.
    if (!isHidden() && (wasHidden || focusOnPage))
        nav_[highlighted]->setFocus();
    area_->removeAll();
    label(QString("SETTINGS   /   ") + (highlighted == Page::updates ? "SOFTWARE" : "WORKSPACE"),
          ui::font(11, Weight::bold), teal, {25, 26, 364, 18});
    label(lookOf(page).title, ui::font(28, Weight::bold), ink, {24, 54, 410, 40});
    if (page == Page::updates)
        drawUpdates(content);
    else if (page == Page::uninstall)
        drawUninstall(content);
    else
        drawRows(content);
    if (!content.note.isEmpty())
        label(content.note, ui::font(12, Weight::medium), secondary, {25, 680, 416, 42});

    // A null name would match any child, so there is no search unless a word was noted. A control
    // that is gone or now disabled leaves the keyboard on the rail.
    auto* again = focusedWord.isEmpty() ? nullptr : area_->findChild<QWidget*>(focusedWord);
    if (again && again->isEnabled() && !isHidden())
        again->setFocus();
}

void ControlPanel::highlight(Page page)
{
    for (const auto& [each, entry] : nav_) {
        entry->setTint(each == page ? ui::color::white : dim);
        // The tint alone would not tell a screen reader which page is open.
        entry->setAccessibleDescription(each == page ? "Selected" : "");
    }
    // The marker is 42 high and an entry 40, so starting 1 higher leaves an edge of 1 above and
    // below.
    ui::setFrame(marker_, {11, ui::frameOf(nav_[page]).y() - 1, 185, 42});
}

// Reads page_, which render has to set first. Six rows, the longest list, start at 152 + 82 * 5 =
// 562 and end at 634, clear of the note at 680.
void ControlPanel::drawRows(const Content& content)
{
    label(subtitleOf(page_, content), ui::font(14, Weight::medium), teal, {25, 104, 414, 36});
    double top = 152;
    for (const auto& row : rowsOf(page_)) {
        auto* entry = area_->add(new SettingsRow(row, {teal, ink, secondary}), {22, top, 425, 72});
        // The word is copied into the action, since the list of rows is gone once the loop ends.
        entry->action = [this, word = row.word] { notify(perform, word); };
        entry->setEnabled(!content.busy || worksWhileBusy(row.word));
        top += 82;
    }
}

void ControlPanel::badge(bool on)
{
    dot_->setVisible(on);
    // Says in words what the dot shows only to the eye.
    nav_[Page::updates]->setAccessibleName(on ? "Updates and app, one new update" : "Updates and app");
}

void ControlPanel::close()
{
    hide();
    // The pointer turns null by itself if the widget was destroyed while the drawer was open.
    if (trigger)
        trigger->setFocus();
}

// The drawer covers controls of the room, which Tab must not reach unseen.
bool ControlPanel::focusNextPrevChild(bool next)
{
    // The rail entries, the page's controls and the close button are all children, so the list is
    // not empty and the modulo below is valid.
    auto stops = findChildren<QAbstractButton*>();
    stops.removeIf([](const QWidget* stop) { return !stop->isEnabled(); });
    // Stepping back adds size - 1 instead of subtracting 1, so that the first stop wraps round to
    // the last: with 12 stops, 0 + 11 = 11. If the keyboard is elsewhere indexOf gives -1, and Tab
    // starts at 0.
    const auto index = stops.indexOf(window()->focusWidget()) + (next ? 1 : stops.size() - 1);
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    stops[index % stops.size()]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Tells Qt that the move is done, so that it does not look for another widget.
    return true;
}

// Like box and button, this adds to the area, so what it returns lasts only until the next render.
ui::Label* ControlPanel::label(const QString& text, const QFont& font, const QColor& color, const QRectF& frame)
{
    return area_->add(new ui::Label(text, font, color), frame);
}

void ControlPanel::box(double top, double height, const QColor& color)
{
    area_->add(ui::panel(color, 14), {22, top, 425, height});
}

// The word is both what a press reports and the object name. Tint and face follow the enabled
// state, and a caller that sets its own afterwards must allow for a disabled button itself.
ui::Button* ControlPanel::button(const QString& title, const QString& word, const QRectF& frame, bool enabled)
{
    auto* added = area_->add(new ui::Button(title, [this, word] { notify(perform, word); }), frame);
    added->setObjectName(word);
    added->setFont(ui::font(13, Weight::semibold));
    added->setEnabled(enabled);
    added->setTint(enabled ? teal : secondary);
    added->setFace(enabled ? mist : disabledFace, 9);
    return added;
}

} // namespace sollerin
