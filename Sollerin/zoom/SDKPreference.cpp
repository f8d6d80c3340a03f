/*
 * Keeps the user's stored preference for the Zoom SDK and the sheet on which it is given. Requests
 * can read the status, open the review or withdraw, but only the sheet's own button stores a
 * preference. The stored record is read afresh each time, so there is no cached copy to keep in
 * step. The revision rises when a review opens or closes and when a preference is withdrawn, and a
 * request that quotes an older one is refused as stale.
 */
#include "Sollerin/zoom/SDKPreference.h"

#include "platform/core/Clock.h"
#include "platform/core/Defaults.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto preferenceKey = "meeting.zoomSDK.preference.v1";
// Stored with the preference and compared on reading, so a new value here makes the user's earlier
// acknowledgement count as none.
constexpr auto policyVersion = "zoom-sdk-responsibility-1";

} // namespace

SDKPreference::SDKPreference(ui::Window* window, Defaults& defaults)
    : window_(window)
    , defaults_(defaults)
{
}

SDKPreference::~SDKPreference() = default;

std::int64_t SDKPreference::acknowledgedAt() const
{
    const Json record = defaults_.dictionary(preferenceKey).value_or(Json());
    const auto at = wholeNumberAt(record, "at").value_or(0);
    // The record must have exactly these three entries. Anything else, such as another policy or
    // an extra key, reads as not acknowledged.
    const bool valid =
        record.size() == 3 && textAt(record, "policy") == policyVersion && boolAt(record, "prefer") == true;
    // Zero stands for no acknowledgement. A date in the future is rejected too, so a record saved
    // at 2000 doesn't count while the clock says 1000.
    return valid && at > 0 && at <= std::int64_t(wallTime()) ? at : 0;
}

Reply SDKPreference::dispatch(const Json& params, const Situation& situation)
{
    const auto action = textAt(params, "action");
    if (action == "status" && params.size() == 1) {
        // A status request also closes a review that has lost its purpose, so the reply may carry
        // a higher revision than the one before.
        if (!situation.installed || acknowledged())
            cancelReview();
        return status(situation);
    }

    // A missing revision becomes 0 and is refused as invalid. A well-formed but outdated one is
    // stale instead.
    const auto revision = wholeNumberAt(params, "revision").value_or(0);
    if (!isOneOf(action, "review", "withdraw") || params.size() != 2 || revision < 1)
        return refuse(Refusal::invalid);
    if (revision != revision_)
        return refuse(Refusal::stale);
    return action == "review" ? review(situation) : withdraw(situation);
}

Reply SDKPreference::review(const Situation& situation)
{
    const bool pointless = !situation.installed || acknowledged();
    // Closing the review raises the revision, so the one that the caller quoted no longer holds.
    if (reviewing() && pointless) {
        cancelReview();
        return refuse(Refusal::stale);
    }
    // Asking twice is harmless: an open sheet stays, and a stored preference isn't asked for
    // again.
    if (reviewing() || pointless)
        return status(situation);
    if (!situation.idle || !window_ || ui::attachedSheet(window_))
        return refuse(Refusal::busy);

    ++revision_;
    showSheet();
    return status(situation);
}

Reply SDKPreference::withdraw(const Situation& situation)
{
    // Checked before the removal, while there is still something to see. Withdrawing nothing
    // leaves the revision alone.
    if (acknowledged() || reviewing())
        ++revision_;
    // A removal that could not be stored would bring the acknowledgement back at the next launch.
    const bool removed = defaults_.remove(preferenceKey);
    clear();
    // Reads the store once more, so success is reported only if the acknowledgement is really
    // gone.
    return removed && !acknowledged() ? status(situation) : refuse(Refusal::unavailable);
}

Reply SDKPreference::status(const Situation& situation) const
{
    const auto at = acknowledgedAt();
    // The first obstacle wins: a missing SDK hides a pending review. Even a stored preference
    // leaves the provider's authorization outstanding.
    const auto reason = !situation.installed ? "sdk_not_bundled"
                        : reviewing()        ? "operator_review"
                        : at == 0            ? "user_acknowledgment_required"
                                             : "provider_authorization_required";
    return succeed({{"revision", revision_},
                    {"acknowledged", at > 0},
                    {"acknowledgedAt", at},
                    {"reviewPending", reviewing()},
                    {"sdkInstalled", situation.installed},
                    {"liveAuthorized", false},
                    {"reason", reason}});
}

void SDKPreference::showSheet()
{
    using ui::Weight;
    const auto accent = QColor::fromRgbF(0.02f, 0.39f, 0.36f);
    const auto ink = QColor::fromRgbF(0.06f, 0.18f, 0.22f);
    const auto muted = QColor::fromRgbF(0.24f, 0.35f, 0.39f);

    sheet_ = std::make_unique<ui::Window>("Sollerin™ · Zoom SDK preference", QSizeF(600, 429),
                                          ui::WindowStyle{.closable = false});
    sheet_->content()->setFill(ui::color::white);
    const auto label = [this](const QString& text, const QFont& font, const QColor& color, const QRectF& frame) {
        sheet_->add(new ui::Label(text, font, color), frame);
    };
    label("MEETING PATH   /   ON THIS MAC", ui::font(12, Weight::bold), accent, {28, 383, 544, 21});
    label("Use the independent Zoom SDK", ui::font(25, Weight::bold), ink, {28, 337, 544, 40});
    label(
        "The SDK runs inside Sollerin™. You can try it offline now. Live use still requires Zoom authorization and a supported meeting.",
        ui::font(15), ink, {28, 267, 544, 63});
    label(
        "I’m responsible for checking the meeting rules, telling participants about the AI and obtaining the permissions needed for each use.",
        ui::font(15, Weight::medium), ink, {28, 200, 544, 62});
    auto* const choice =
        sheet_->add(new ui::CheckBox("Prefer the Zoom SDK automatically when eligible"), {25, 155, 550, 36});
    choice->setFont(ui::font(15, Weight::semibold));
    label(
        "This Mac account saves your preference, date and policy version until withdrawal. Saving never joins a meeting, starts media or grants participant consent. Withdraw the preference from Meeting path.",
        ui::font(13), muted, {28, 76, 544, 67});

    sheet_->add(new ui::Button("Cancel", [this] { cancelReview(); }), {279, 17, 113, 45})
        ->setKeyEquivalent(Qt::Key_Escape);
    auto* const save = sheet_->add(new ui::Button("Save preference"), {395, 17, 181, 45});
    save->setBezelColor(accent);
    save->setEnabled(false);
    // Clearing the box again disables the button, so the preference can't be saved without the
    // tick.
    choice->action = [choice, save] { save->setEnabled(choice->isChecked()); };
    save->action = [this, choice] {
        // A dismissed sheet lives on until its deferred deletion, so a press counts only if its
        // box belongs to the current sheet.
        if (choice->isChecked() && choice->window() == sheet_.get())
            accept();
    };
    choice->setFocus();

    window_->present();
    // clear() empties sheet_ before it ends the sheet, so saving doesn't also count as cancelling.
    // Any other end of the sheet does.
    ui::beginSheet(window_, sheet_.get(), [this, sheet = sheet_.get()](int) {
        if (sheet_.get() == sheet)
            cancelReview();
    });
    attention_.show(choice, newUuidText());
}

void SDKPreference::accept()
{
    if (!window_ || ui::attachedSheet(window_) != sheet_.get())
        return;
    // The cast drops the fraction of a second, so the date isn't ahead of the clock when
    // acknowledgedAt() compares them.
    defaults_.set(preferenceKey, {{"policy", policyVersion}, {"prefer", true}, {"at", std::int64_t(wallTime())}});
    clear();
    ++revision_;
}

void SDKPreference::cancelReview()
{
    // Without a sheet the revision stays, so callers needn't check first.
    if (!reviewing())
        return;
    clear();
    ++revision_;
}

void SDKPreference::clear()
{
    attention_.clear();
    if (auto* const sheet = sheet_.release()) {
        ui::endSheet(sheet);
        // Deferred, because the press that led here may come from a button on this very sheet.
        sheet->deleteLater();
    }
}

} // namespace sollerin
