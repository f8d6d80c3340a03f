/*
 * One card, built once and kept hidden, serves as the review, the running session's controls and
 * the failure notice. A call to show mounts it wide, update and showFailure mount it narrow
 * through showCompact, and hide takes it down and gives the window its own title back. Button
 * presses leave as words through the command callback, while consent goes through grant, which
 * checks the typed key and then calls approved. Order matters, because the calls share the same
 * labels: identity and setupStatus write over what show or update put there, and the latest call
 * wins.
 */
#include "Sollerin/realtime_audio/LiveFeedPanel.h"

#include "Sollerin/realtime_audio/LiveBudget.h"
#include "Sollerin/realtime_audio/LiveFeedTexts.h"
#include "Sollerin/realtime_audio/LiveKey.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

#include <QAccessible>

namespace sollerin {
namespace {

using enum ui::Weight;

constexpr QColor dark{17, 46, 56};
constexpr QColor accent{6, 97, 92};
constexpr QColor red{181, 33, 43};
constexpr QColor mint{140, 235, 214};

// Stands in for sessionSummary while delegated_ is set, so a delegated session shows these terms
// whatever it shares.
constexpr auto monthlyAccessTerms =
    "Monthly access · OpenAI receives this Mac’s microphone audio. Silence is billed. Stop ends this session. Revoke disables future automatic starts.";

// Sets colour and font along with the text, because the labels are reused. A caller that gives no
// colour turns a title that showFailure left red back to dark.
void write(ui::Label* label, const QString& text, const QFont& font, const QColor& color = dark)
{
    label->setText(text);
    label->setFont(font);
    label->setColor(color);
}

// Picks a smaller font for longer text, since the summary's frame in a review is fixed at 562 by
// 185. Lengths up to 450 get 15, 451 to 560 get 13, and from 561 on 12.
QFont summaryFont(const QString& text)
{
    const qsizetype length = graphemeCount(text);
    return ui::font(length > 560 ? 12 : length > 450 ? 13 : 15);
}

// Decides both the closing advice in sessionSummary and whether unlink_ is visible, so the text
// never names a Disconnect chat button that update has hidden.
bool sharesWithChat(const LiveFeedPanel::Session& session)
{
    return session.assistant || session.activity != LivePlan::Activity::off;
}

// Without an assistant and with activity events, the lines are the one on sharing without speech,
// the Disconnect chat advice and the one on muting. With nothing shared, the advice turns to
// withdrawing consent.
QString sessionSummary(const LiveFeedPanel::Session& session)
{
    QStringList lines;
    if (session.assistant)
        lines << (session.awaiting ? "Waiting for your chat to answer…" : "Questions can go to your chat.");
    if (session.activity == LivePlan::Activity::captions)
        lines << "Sharing audio activity and captions.";
    else if (session.activity == LivePlan::Activity::events)
        lines << "Sharing activity without speech.";
    lines << (sharesWithChat(session) ? "Disconnect chat stops sharing." : "Withdraw consent to end the session.");
    lines << "Muting replies keeps listening on.";
    return lines.join('\n');
}

// An accessibility reason takes the place of the hint, even when the microphone is muted. Muted
// with a count of 3 and no such reason reads MIC MUTED, 3 devices, Unmute your AI in Zoom. A count
// of 0 still reads as 0 devices; a missing count alone gives Roster unknown.
QString setupLine(const LiveFeedPanel::Setup& setup)
{
    const bool muted = setup.mic == "muted";
    const char* const hint = muted ? "Unmute your AI in Zoom" : "Verify the group";
    const QStringList parts = {
        setup.mic == "open" ? "MIC OPEN"
        : muted             ? "MIC MUTED"
                            : "MIC UNKNOWN",
        setup.count ? QString::number(*setup.count) + " devices" : "Roster unknown",
        setup.reason == "accessibility" ? "Check Zoom or enable Accessibility" : hint,
    };
    return parts.join("    ·    ");
}

} // namespace

// The card gets an empty frame here, and mount gives it the real one. It stays hidden until then.
LiveFeedPanel::LiveFeedPanel(ui::Window* window)
    : window_(window)
    , card_(window->add(ui::panel(ui::color::white, 16), {}))
{
    card_->setObjectName("live.inline");
    card_->setBorder(ui::color::separator);
    card_->hide();
    buildSpine();
    buildControls();
}

// The attention mark goes first, since show tied it to accept_, which is deleted with the card.
// The button actions capture this panel, so the card must not outlive it. As a QPointer, card_ is
// null if Qt has already destroyed the widget, and deleting null does nothing.
LiveFeedPanel::~LiveFeedPanel()
{
    attention_.clear();
    delete card_;
}

void LiveFeedPanel::buildSpine()
{
    // A rounded panel with its right edge squared off follows the card's corners.
    spine_ = card_->add(ui::panel(dark, 16), {0, 0, 366, 502});
    // The strip spans 340 to 366, the panel's right edge, and so covers both corners of radius 16
    // there.
    spine_->add(ui::panel(dark, 0), {340, 0, 26, 502});
    spine_->add(new ui::Label("SOLLERIN™", ui::font(16, bold), ui::color::white), {30, 444, 310, 24});
    spine_->add(new ui::ImageView("lock.shield", mint), {30, 337, 56, 56})->setAccessibleName("Private");
    heading_ = spine_->add(new ui::Label({}, ui::font(32, semibold), ui::color::white), {28, 203, 315, 110});
    sub_ = spine_->add(new ui::Label({}, ui::font(15), {240, 240, 240}), {30, 77, 310, 112});
    timer_ = spine_->add(new ui::Label({}, ui::digitFont(14, semibold), mint), {30, 26, 310, 30});
}

// Widgets given an empty frame are placed later, by mount or, for detail_, by setDetail. The
// others keep one frame, as they appear in one layout: planned_ fits the compact card, key_ and
// accept_ the review.
void LiveFeedPanel::buildControls()
{
    kind_ = card_->add(new ui::Label("LIVE VOICE", ui::font(13, bold), accent), {});
    title_ = card_->add(new ui::Label({}, ui::font(23, bold), dark), {});
    title_->setWordWrap(false);
    summary_ = card_->add(new ui::Label({}, ui::font(15), dark), {});
    detail_ = card_->add(new ui::Label({}, ui::font(13), dark), {});
    planned_ = card_->add(new ui::Label({}, ui::digitFont(13, semibold), accent), {20, 161, 284, 20});

    key_ = card_->add(new ui::TextField({}, "Private OpenAI project key · paste here with ⌘V"), {396, 168, 554, 34});
    key_->setEchoMode(QLineEdit::Password);
    key_->setAccessibleName("Private OpenAI project key");

    const auto addButton = [this](const QString& title, const QRectF& frame, ui::Action action) {
        auto* button = card_->add(new ui::Button(title, std::move(action)), frame);
        button->setFont(ui::font(14, semibold));
        return button;
    };
    accept_ = addButton({}, {389, 22, 450, 46}, [this] { grant(); });
    accept_->setBezelColor(ui::color::teal);
    // The word is chosen at the moment of the press. It follows the same flag as the title in
    // setDelegated, so the button sends what it says.
    stopScreen_ = addButton("Stop Screen", {14, 112, 144, 40},
                            [this] { notify(command, delegated_ ? "revoke_paid" : "stop_screen"); });
    unlink_ = addButton("Disconnect chat", {158, 112, 152, 40}, [this] { notify(command, "withdraw_chat"); });
    unlink_->setFont(ui::font(12, semibold));
    cut_ = addButton("Mute replies", {14, 68, 296, 40}, [this] { notify(command, "mute"); });
    // One button with three roles. On a failure notice it dismisses the card without telling the
    // owner. In a review or a running session it sends stop and changes nothing here, so the card
    // stays up until the owner calls hide or another view.
    stop_ = addButton({}, {}, [this] { showingFailure_ ? hide() : notify(command, "stop"); });
}

// Brings the card to a known state for a layout. Optional controls start hidden, and the caller
// then shows those it needs. It must run before setDetail, which reads layout_.
void LiveFeedPanel::mount(Layout layout)
{
    const bool review = layout == Layout::review;
    const auto place = [&](QWidget* widget, const QRectF& inReview, const QRectF& inCompact) {
        ui::setFrame(widget, review ? inReview : inCompact);
    };
    // Content 1000 high gives y 408. Below a height of 616 the result would drop under 24, so it
    // is held there. Both layouts end at x 1010 (26 + 984 and 686 + 324), so the compact card
    // keeps the right edge of the review.
    const double y = std::max(window_->content()->bounds().height() - 592, 24.0);
    place(card_, {26, y, 984, 502}, {686, y, 324, 502});
    place(kind_, {396, 447, 540, 22}, {20, 452, 286, 24});
    place(title_, {396, 403, 562, 36}, {20, 399, 286, 44});
    place(summary_, {396, 211, 562, 185}, {20, 259, 284, 134});
    place(stop_, {841, 23, 120, 44}, {14, 15, 296, 46});
    spine_->setVisible(review);
    accept_->setVisible(review);
    for (QWidget* control : std::initializer_list<QWidget*>{key_, cut_, stopScreen_, unlink_})
        control->hide();
    // A key typed in an earlier review must not carry over into this one.
    key_->setText({});

    layout_ = layout;
    showingFailure_ = false;
    // Taken on the first mount alone. When a review turns into a session the window already
    // carries a title set by this panel, and saving that would lose the real one.
    if (!originalTitle_)
        originalTitle_ = window_->windowTitle();
    card_->show();
    card_->raise();
}

// The planned line shows just when the session can still grow: a total of 300 with a ceiling of
// 900 qualifies if 900 is within longestSeconds, while 900 with 900 does not. A zero total or a
// ceiling beyond the limit hides it too.
void LiveFeedPanel::setDetail(const QString& text, const std::optional<TimePlan>& timePlan)
{
    const bool planned = timePlan && 0 < timePlan->total && timePlan->total < timePlan->ceiling &&
                         timePlan->ceiling <= LivePlan::longestSeconds;
    planned_->setVisible(planned);
    if (planned) {
        planned_->setText("Planned " + LiveBudget::durationLabel(timePlan->total) + "  ·  Max " +
                          LiveBudget::durationLabel(timePlan->ceiling));
    }
    // Both compact frames end at 256 (183 + 73 and 161 + 95). With a plan the text gives up the
    // strip from 161 to 181, where planned_ sits.
    const QRectF compactFrame = planned ? QRectF(20, 183, 284, 73) : QRectF(20, 161, 284, 95);
    ui::setFrame(detail_, layout_ == Layout::review ? QRectF(396, 90, 562, 68) : compactFrame);
    detail_->setText(text);
}

void LiveFeedPanel::setDelegated(bool delegated)
{
    delegated_ = delegated;
    stopScreen_->setTitle(delegated ? "Revoke access" : "Stop Screen");
}

void LiveFeedPanel::reveal()
{
    notify(onReveal);
    ui::bringToFront(window_);
}

// Serves two reviews: of a plan, or of the stored key when there is none. The delegated form is
// dropped first, and mount clears what an earlier view left, before reviewing_ lets grant accept a
// press.
void LiveFeedPanel::show(LiveMode mode, const std::optional<LivePlan>& plan, const QString& client, const QString& name)
{
    setDelegated(false);
    mount(Layout::review);
    reviewing_ = true;
    timer_->clear();
    write(kind_, plan ? "SESSION REVIEW" : "PRIVATE KEY", ui::font(13, bold), accent);
    write(title_, plan ? name + " with " + client : "GPT-Live · Private key", ui::font(23, bold));

    QString summary;
    if (plan) {
        heading_->setText("Hand over to your AI agent");
        sub_->setText(
            relayNotice(*plan, client)
                .value_or(
                    "Review what your assistant can use. You can stop the screen or withdraw all access at any time."));
        summary = reviewSummary(*plan, client, name);
        setDetail("Everyone has agreed to this use. I’ve checked the meeting rules. I can stop at any time.");
        accept_->setTitle("I consent · Hand over these controls to my AI agent");
    } else {
        heading_->setText("Manage your project key");
        sub_->setText("Keep your key out of chat. Only this app’s dedicated Keychain entry is affected.");
        summary = client + " requests " + (mode == LiveMode::forget ? "removal of" : "saving or replacing") +
                  " this Mac’s dedicated OpenAI key. This action never starts listening or a paid call.";
        setDetail("Only this app’s dedicated entry is affected.");
        accept_->setTitle(mode == LiveMode::save ? "Save in Keychain" : "Remove from Keychain");
    }
    write(summary_, summary, summaryFont(summary));

    // Visibility is more than looks here: grant demands a valid key exactly when this field is not
    // hidden.
    key_->setVisible(LiveReviewClock::needsEntry(mode, plan));
    // The previous grant left the button disabled.
    accept_->setEnabled(true);
    stop_->setTitle("Cancel");
    // Drops the red of a running session or the teal of a failure notice.
    stop_->setBezelColor({});
    // A stray press of the space bar must never consent.
    stop_->setFocus();
    attention_.show(accept_, newUuidText());
    reveal();
    // If the key field is shown, this moves the focus from Cancel to it. Otherwise Cancel keeps
    // the focus.
    focusReview();
}

bool LiveFeedPanel::focusReview()
{
    if (!reviewing_)
        return false;
    if (!window_->isActiveWindow() || window_->isMinimized())
        ui::bringToFront(window_);
    // isHidden asks about the field itself. isVisible would also be false while a parent is
    // hidden, and so could not tell whether this review wants a key.
    if (!key_->isHidden() && !key_->hasFocus())
        key_->setFocus();
    return true;
}

void LiveFeedPanel::showRemaining(std::optional<int> seconds, LiveMode mode, bool waitingForMic)
{
    // Both tests are needed: after hide, layout_ may still say review, but originalTitle_ is
    // empty. Writing the window title then would leave a countdown that nothing takes back.
    if (!originalTitle_ || layout_ != Layout::review)
        return;
    if (!seconds) {
        timer_->setText("Key entry · No time limit");
        window_->setWindowTitle("Sollerin™ · Waiting for your key · No time limit");
        return;
    }
    // A late tick with -3 seconds reads as 0.
    const QString left = QString::number(std::max(*seconds, 0));
    const char* const review =
        isOneOf(mode, LiveMode::save, LiveMode::forget) ? "Private key review" : "Handover review";
    const QString label = waitingForMic ? "Waiting for microphone access" : review;
    timer_->setText(left + " seconds remaining");
    window_->setWindowTitle("Sollerin™ · " + label + " · " + left + " s left");
}

// Turns one press into one approval. An invalid key leaves the review open with a message, so the
// user can try again.
void LiveFeedPanel::grant()
{
    if (!reviewing_)
        return;
    const QString typed = key_->text();
    if (!key_->isHidden() && !LiveKey::valid(typed))
        return setDetail("Enter a valid project key in the secure field.");

    // The review is closed and the field emptied before the callback runs, so a second press does
    // nothing and the key remains just in the local copy. The callback comes last, so a view it
    // opens is not undone here.
    reviewing_ = false;
    accept_->setEnabled(false);
    key_->setText({});
    notify(approved, typed);
}

// Ends a review and mounts the compact card if it is not already up. Repeated updates skip the
// mount, which keeps the kind and title that identity or setupStatus wrote. A failure notice
// forces a new mount, as its labels and buttons must not linger.
void LiveFeedPanel::showCompact()
{
    reviewing_ = false;
    attention_.clear();
    if (!originalTitle_ || layout_ == Layout::review || showingFailure_) {
        mount(Layout::compact);
        write(kind_, "LIVE SESSION", ui::font(13, bold), accent);
        // Keeps the words and resets the font and colour, for example after a red failure title.
        write(title_, title_->text(), ui::font(21, bold));
        summary_->setFont(ui::font(15));
    }
    window_->setWindowTitle("Sollerin™ · Private session controls");
}

// Rewrites the summary on every call, which also removes a rename reminder or microphone advice.
// To keep those on the card, identity or setupStatus has to be called again afterwards.
void LiveFeedPanel::update(const Session& session)
{
    showCompact();
    summary_->setText(delegated_ ? monthlyAccessTerms : sessionSummary(session));
    setDetail(session.text, session.timePlan);
    stop_->setTitle(delegated_ ? "Stop GPT-Live" : "Withdraw consent");
    stop_->setBezelColor(ui::color::red);
    unlink_->setVisible(sharesWithChat(session));
    // A delegated session needs this button even without a shared screen, because it then revokes
    // access.
    stopScreen_->setVisible(session.screen || delegated_);
    cut_->setVisible(session.speak);
}

void LiveFeedPanel::identity(const Identity& identity)
{
    // Capitalises the first letter alone: marin becomes Marin, and an empty voice stays empty.
    const QString voice = identity.voice.left(1).toUpper() + identity.voice.mid(1);
    title_->setText(identity.progress.value_or(identity.name + " · " + voice));
    title_->setColor(identity.progress ? accent : dark);

    // The search is case-sensitive, so Check turns the line red and check does not.
    const bool needsAction = identity.readiness.contains("muted") || identity.readiness.contains("Check");
    write(kind_, identity.readiness, ui::font(12, semibold), needsAction ? red : accent);

    const QString reminder = "Rename your Zoom participant to match.\n";
    // The test keeps repeated calls from stacking the reminder. Once added, it stays until the
    // summary is written anew.
    if (identity.rename && !summary_->text().startsWith(reminder))
        summary_->setText(reminder + summary_->text());
    summary_->setFont(ui::font(identity.rename ? 13 : 15));
}

// Says nothing unless the virtual route is in use. A review gets the whole status in the kind line
// and keeps its summary. The compact card gets a short word there, and the advice replaces its
// summary unless the microphone is open.
void LiveFeedPanel::setupStatus(const Setup& setup)
{
    if (!setup.virtualRoute)
        return;
    const bool open = setup.mic == "open";
    kind_->setColor(open ? accent : red);
    if (layout_ == Layout::review)
        return kind_->setText(setupLine(setup));
    if (open)
        return kind_->setText("ZOOM MIC OPEN");

    kind_->setText(setup.mic == "muted" ? "ZOOM MIC MUTED" : "ZOOM MIC UNVERIFIED");
    const QString advice = setup.reason == "accessibility"
                               ? "Check Zoom manually or enable Accessibility."
                               : "Use Zoom’s mic menu to check the virtual mic. Ask the host if unmute is blocked.";
    summary_->setText(advice + " Confirm the room and participants.");
}

void LiveFeedPanel::delegatedSession(const QString& name)
{
    // Must come before update, which picks the summary, the stop title and the revoke button by
    // this flag.
    setDelegated(true);
    update({.text = "Starting approved GPT-Live voice…", .activity = LivePlan::Activity::events});
    // Kind, title and font follow update, since a fresh mount inside it writes all three. Activity
    // events also makes update show Disconnect chat.
    write(kind_, "MONTHLY ACCESS   ·   MAC MIC", ui::font(13, bold), accent);
    write(title_, name + " · GPT-Live", ui::font(21, bold));
    summary_->setFont(ui::font(14));
    reveal();
}

void LiveFeedPanel::showFailure(const Failure& failure)
{
    showCompact();
    // Set after showCompact, because mount clears the flag. From here on the stop button dismisses
    // the card.
    showingFailure_ = true;
    const QString title = failure.paid ? "GPT-Live stopped" : "Live session stopped";
    window_->setWindowTitle("Sollerin™ · " + title);
    write(kind_, "ACTION NEEDED", ui::font(13, bold), red);
    write(title_, title, ui::font(22, bold), red);
    write(summary_, failureExplanation(failure.detail, failure.code, failure.parameter), ui::font(14, medium));
    setDetail(failure.paid ? "No automatic retry. Check provider usage before starting another test."
                           : "Listening is off. Check the selected settings before starting again.");

    // An already compact card is not mounted again, so buttons from the last update are still
    // there and are set one by one. Revoke access stays within reach after a delegated session
    // fails.
    stopScreen_->setVisible(delegated_);
    cut_->hide();
    unlink_->hide();
    stop_->setTitle("Dismiss");
    stop_->setBezelColor(ui::color::teal);
    reveal();
    // Tells a screen reader about the new title, since the keyboard focus is not moved to the
    // notice.
    QAccessibleValueChangeEvent announcement(title_, title);
    QAccessible::updateAccessibility(&announcement);
}

// Takes the card down from any state without calling command or approved. The exchange empties
// originalTitle_, so a second hide leaves the window title alone.
void LiveFeedPanel::hide()
{
    setDelegated(false);
    reviewing_ = false;
    showingFailure_ = false;
    attention_.clear();
    key_->setText({});
    card_->hide();
    if (const auto title = std::exchange(originalTitle_, std::nullopt))
        window_->setWindowTitle(*title);
}

} // namespace sollerin
