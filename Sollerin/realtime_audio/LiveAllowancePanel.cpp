/*
 * Shows one client's paid voice status as a sheet and turns the user's choice into a submit or
 * revoke call. present checks the status, copies what the sheet needs, builds the controls and
 * calls refresh, which works out enabled states, colours and feedback again after an edit. Both
 * deciding buttons go through decide, which calls the caller's function and closes by way of
 * cancel when the answer is true. busy_ and locked_ bar a second or unsettled decision, and the
 * guards from lifetime_ stop acting once cancel revokes them.
 */
#include "Sollerin/realtime_audio/LiveAllowancePanel.h"

#include "platform/core/Text.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

using enum ui::Weight;
using Ledger = AllowanceLedger;

constexpr QColor teal{0, 99, 92};
constexpr QColor ink{18, 46, 56};
constexpr QColor muted{64, 89, 97};
constexpr QColor danger{168, 31, 41};

// Refuses figures that contradict each other before they reach the sheet. What remains must lie
// between 0 and the limit, so a status whose limit is 0 must also report 0 remaining.
bool plausible(const LiveAllowance::Status& status)
{
    return Ledger::validAmount(status.ceilingCents) && status.remainingSeconds >= 0 &&
           status.remainingSeconds <= status.limitSeconds &&
           status.limitSeconds <= Ledger::maxCents * Ledger::secondsPerCent && status.usedSeconds >= 0 &&
           Ledger::validMonth(status.period);
}

ui::Label* addText(ui::Window& sheet, const QRectF& frame, const QFont& font, const QColor& color, const QString& text)
{
    return sheet.add(new ui::Label(text, font, color), frame);
}

// Hands the control back, so that the call can sit inside add. The word "amount" becomes the
// object name allowance.amount.
template <typename Control>
Control* named(Control* control, const char* word)
{
    control->setObjectName(QString("allowance.") + word);
    return control;
}

} // namespace

LiveAllowancePanel::~LiveAllowancePanel()
{
    // The guards go first, so that nothing the window sets off while it is being deleted calls
    // back into this object. Without an open sheet the pointer is null and the delete does
    // nothing.
    lifetime_.revoke();
    delete sheet_;
}

QString LiveAllowancePanel::money(std::int64_t seconds)
{
    // Two decimals could print a small real cost as $0.00, so anything above 0 but below one cent
    // is shown as less than a cent. Exactly 0 still gives $0.00.
    if (seconds > 0 && seconds < Ledger::secondsPerCent)
        return "<$0.01";
    return QString::asprintf("$%.2f", double(seconds) / (100 * Ledger::secondsPerCent));
}

std::optional<std::int64_t> LiveAllowancePanel::cents(const QString& text)
{
    // Four digits at most keep the product well within int: 9999 becomes 999,900, and validAmount
    // then decides. Entries such as 0, 05 or 12.50 fail the pattern, while 25 gives 2,500.
    if (!matchesWhole(text, "[1-9][0-9]{0,3}") || !Ledger::validAmount(text.toInt() * 100))
        return std::nullopt;
    return text.toInt() * 100;
}

ui::Window& LiveAllowancePanel::sheet() const
{
    // The cast holds because makeSheet stores a ui::Window here. Call this only while pending() is
    // true, since cancel clears the pointer.
    return *static_cast<ui::Window*>(sheet_.data());
}

bool LiveAllowancePanel::present(QWidget* parent, const QString& client, const LiveAllowance::Status& status,
                                 Decisions decisions)
{
    // The parent may neither carry a sheet nor be one itself. A refusal comes before any member
    // changes, and the caller's closed function is then not called.
    if (pending() || !parent || ui::attachedSheet(parent) || ui::sheetParent(parent) ||
        !MacTrust::clients.contains(client) || !plausible(status))
        return false;

    // Set before the sheet is built, because makeSheet and refresh read the name, the hold and the
    // used seconds.
    owner_ = parent;
    decisions_ = std::move(decisions);
    locked_ = status.pending;
    used_ = status.usedSeconds;
    clientName_ = client == "claude" ? "Claude Code" : "Codex";
    makeSheet(status);
    refresh();

    ui::bringToFront(parent);
    ui::beginSheet(parent, sheet_, lifetime_.guard([this](int) { cancel(); }));
    // On hold the accept button is disabled, so attention goes to the withdrawal when access is
    // on.
    notify(attention, locked_ && status.enabled ? withdraw_ : accept_);
    return true;
}

void LiveAllowancePanel::cancel()
{
    // Taking the pointer out first makes a nested or repeated call return at once.
    QWidget* const closing = std::exchange(sheet_, nullptr);
    if (!closing)
        return;
    const auto closed = std::exchange(decisions_, {}).closed;
    // Revoked before endSheet, so that the handler given to beginSheet does not enter cancel
    // again.
    lifetime_.revoke();
    busy_ = false;
    owner_ = nullptr;
    notify(attention, nullptr);
    ui::endSheet(closing);
    // Deletion waits for the event loop, because cancel often runs inside the action of a button
    // that belongs to this very window.
    closing->deleteLater();
    notify(closed);
}

void LiveAllowancePanel::makeSheet(const LiveAllowance::Status& status)
{
    sheet_ = new ui::Window("Sollerin™ · Paid voice access", {636, 594});
    sheet().content()->setFill({247, 250, 250});

    addText(sheet(), {25, 541, 396, 35}, ui::font(24, bold), ink, "GPT-Live voice access");
    const char* const state = locked_ ? "ON HOLD" : status.enabled ? "ENABLED" : "OFF";
    addText(sheet(), {430, 548, 180, 20}, ui::font(12, bold),
            locked_          ? danger
            : status.enabled ? teal
                             : muted,
            state)
        ->setAlignment(Qt::AlignRight);
    addText(sheet(), {26, 496, 584, 40}, ui::font(14, medium), ink,
            "Let " + clientName_ +
                " start paid voice on this Mac without asking each time. You can withdraw access at any time.");
    addUsage(status);

    addText(sheet(), {25, 217, 584, 24}, ui::font(14, semibold), ink,
            "Private conversations only   ·   Up to 2 hours each");
    addText(
        sheet(), {25, 166, 584, 48}, ui::font(13), ink,
        "OpenAI receives all Mac microphone audio, including asides. Use headphones and stop if anyone joins. No meetings, screen sharing, captions, recording or chat relay.");
    addText(
        sheet(), {25, 90, 584, 70}, ui::font(13), muted,
        "These estimates cannot cap your OpenAI bill. They exclude manual starts and other API use. Each session counts toward the UTC month it starts in. Saving applies your new limit to this month’s usage and future months.");
    addControls(status);
}

void LiveAllowancePanel::addUsage(const LiveAllowance::Status& status)
{
    sheet().add(ui::panel({222, 240, 237}, 14), {24, 396, 588, 96});
    addText(sheet(), {39, 457, 290, 20}, ui::font(11, bold), teal, "ESTIMATED USAGE  ·  " + status.period + " UTC");
    addText(sheet(), {332, 457, 262, 20}, ui::font(12, semibold), teal, "$0.05 / min including silence")
        ->setAlignment(Qt::AlignRight);

    const auto addColumn = [this](double x, const QString& caption, const QString& value) {
        addText(sheet(), {x, 433, 176, 19}, ui::font(12, medium), muted, caption);
        addText(sheet(), {x, 403, 176, 29}, ui::digitFont(20, bold), ink, value)
            ->setAccessibleName(caption + " · " + value);
    };
    // In an enabled status a limit of 0 means no limit, so both columns say that instead of $0.00.
    const auto amount = [&](std::int64_t seconds, const char* whenOff) -> QString {
        if (!status.enabled)
            return whenOff;
        return status.limitSeconds == 0 ? "No limit" : money(seconds);
    };
    addColumn(40, "Used", money(status.usedSeconds));
    addColumn(230, "Current limit", amount(status.limitSeconds, "Off"));
    addColumn(420, "Remaining", amount(status.remainingSeconds, "—"));
}

void LiveAllowancePanel::addControls(const LiveAllowance::Status& status)
{
    const auto changed = lifetime_.guard([this] { refresh(); });
    // The field starts from the user's ceiling, not from a lower limit that the client may have
    // set: a ceiling of 2,500 cents shows 25. Without a ceiling it offers 10, and the box is
    // ticked only if access is already on.
    const bool hasCeiling = status.enabled && status.ceilingCents > 0;

    addText(sheet(), {25, 347, 118, 25}, ui::font(15, semibold), ink, "Monthly limit");
    dollars_ = sheet().add(named(new ui::TextField, "amount"), {147, 345, 95, 34});
    dollars_->setText(hasCeiling ? QString::number(status.ceilingCents / 100) : "10");
    dollars_->setFont(ui::digitFont(17, medium));
    dollars_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dollars_->setAccessibleName("Monthly limit in whole US dollars");
    dollars_->changed = changed;
    addText(sheet(), {250, 348, 53, 22}, ui::font(13, medium), muted, "USD");
    unlimited_ = sheet().add(named(new ui::CheckBox("No monthly limit", changed), "unlimited"), {417, 348, 188, 28});
    unlimited_->setChecked(status.enabled && !hasCeiling);
    feedback_ = named(addText(sheet(), {26, 308, 585, 32}, ui::font(13, semibold), teal, {}), "feedback");

    adjust_ = sheet().add(named(new ui::CheckBox("Let " + clientName_ + " adjust the monthly limit"), "adjust"),
                          {24, 278, 585, 25});
    adjust_->setFont(ui::font(14, medium));
    adjust_->setChecked(status.enabled && status.adjustable);
    explanation_ = addText(sheet(), {45, 250, 562, 26}, ui::font(13), muted, {});

    withdraw_ = sheet().add(named(new ui::Button("Withdraw access"), "revoke"), {19, 21, 177, 43});
    withdraw_->action = lifetime_.guard([this] { decide(withdraw_); });
    withdraw_->setTint(danger);
    withdraw_->setHidden(!status.enabled);

    auto* dismiss = sheet().add(named(new ui::Button("Cancel"), "cancel"), {268, 21, 102, 43});
    dismiss->action = lifetime_.guard([this] { cancel(); });
    dismiss->setKeyEquivalent(Qt::Key_Escape);
    // With the focus on Cancel, a key pressed just as the sheet appears does not land on a button
    // that grants or withdraws access.
    dismiss->setFocus();

    accept_ = sheet().add(named(new ui::Button, "accept"), {382, 21, 229, 43});
    accept_->action = lifetime_.guard([this] { decide(accept_); });
    accept_->setFont(ui::font(14, semibold));
    accept_->setTint(ui::color::white);
}

std::optional<std::int64_t> LiveAllowancePanel::chosenCents() const
{
    // 0 is the deliberate choice of no limit and empty is an unreadable amount. The two cannot be
    // confused, since cents does not accept 0.
    return unlimited_->isChecked() ? 0 : cents(dollars_->text());
}

void LiveAllowancePanel::refresh()
{
    const bool unlimited = unlimited_->isChecked();
    dollars_->setEnabled(!unlimited && !locked_);
    unlimited_->setEnabled(!locked_);
    adjust_->setEnabled(!locked_);

    const bool acceptable = !locked_ && !busy_ && chosenCents();
    accept_->setEnabled(acceptable);
    accept_->setTitle(unlimited ? "Allow without a limit" : "Allow paid voice");
    accept_->setFace(!acceptable ? muted : unlimited ? danger : teal, 10);

    showFeedback(feedback());
    explanation_->setText("This lets " + clientName_ +
                          (unlimited ? " set, raise or remove its own monthly limit."
                                     : " lower its limit or raise it up to your ceiling."));
}

LiveAllowancePanel::Feedback LiveAllowancePanel::feedback() const
{
    const auto amount = chosenCents();
    // The hold outranks whatever the controls say. An empty amount does not equal 0, so it passes
    // the second test and is caught by the third.
    if (locked_)
        return {"Previous session unverified. Automatic starts and changes are blocked.", true};
    if (amount == 0)
        return {"No monthly ceiling. Paid sessions can repeat until you withdraw access.", true};
    if (!amount)
        return {"Enter a whole number from $1 to $1,000.", true};

    // Time already used this month counts against the new limit. The division drops part minutes:
    // 125 seconds left gives 2 minutes, 59 gives 0 and reaches the next message, and 0 or less
    // reaches the last.
    const std::int64_t secondsLeft = *amount * Ledger::secondsPerCent - used_;
    if (const std::int64_t minutes = secondsLeft / 60; minutes > 0) {
        return {"About " + QString::number(minutes) + " voice " + (minutes == 1 ? "minute" : "minutes") +
                " left this month with this limit."};
    }
    if (secondsLeft > 0)
        return {"Less than one minute remains. Automatic starts require at least one minute."};
    return {"Already used this amount. New automatic starts will be blocked this month.", true};
}

void LiveAllowancePanel::showFeedback(const Feedback& feedback)
{
    feedback_->setText(feedback.text);
    feedback_->setColor(feedback.warns ? danger : teal);
}

void LiveAllowancePanel::decide(ui::Button* sender)
{
    // Money is at stake, so a press counts only in the sheet that the user is looking at.
    const bool attended =
        owner_ && ui::attachedSheet(owner_) == sheet_ && sheet_->isVisible() && sheet_->isActiveWindow();
    if (!attended || busy_ || !sender->isEnabled() || sender->isHidden())
        return;
    const bool withdraws = sender == withdraw_;
    const auto amount = chosenCents();
    // A withdrawal needs no readable amount and is possible on hold. For a submit, the amount is
    // known to be set from here on.
    if (!withdraws && (locked_ || !amount))
        return refresh();

    // The caller's function may close this sheet or destroy the panel. The copy keeps the
    // functions alive while one runs, and the watch tells afterwards whether members may still be
    // touched.
    const auto thisSheet = lifetime_.watch();
    const Decisions decisions = decisions_;
    busy_ = true;
    const bool done = withdraws ? decisions.revoke && decisions.revoke()
                                : decisions.submit && decisions.submit(*amount, adjust_->isChecked());
    if (thisSheet.expired())
        return;
    busy_ = false;
    if (done)
        return cancel();

    // After a false answer the saved state is unknown, so the sheet locks instead of allowing
    // another submit. refresh writes the general hold message, so the specific one must follow it.
    locked_ = true;
    refresh();
    showFeedback({withdraws ? "Withdrawal could not be verified. Check the saved choice on this Mac."
                            : "Could not verify the saved choice. Check the connection and reopen this panel.",
                  true});
    if (withdraws)
        withdraw_->setEnabled(false);
}

} // namespace sollerin
