/*
 * Keeps one saved brand and a switch for showing it, and changes them along two paths: requests
 * through dispatch, and the callbacks of the editing card. A change on either path ends in commit,
 * which raises the revision, tells the listener and refreshes the card. A logo file is picked
 * asynchronously: pick opens the sheet and returns, and its guarded callback commits later. The
 * revision lets dispatch refuse a request that rests on an outdated status.
 */
#include "Sollerin/maintenance/BrandControls.h"

#include "Sollerin/maintenance/BrandPanel.h"
#include "Sollerin/video/LogoFile.h"
#include "platform/core/Defaults.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/ui/Sheet.h"

namespace sollerin {
namespace {

const QString titleKey = "sl.brand.v1.title";
const QString logoKey = "sl.brand.v1.logo";
const QString showKey = "sl.brand.v1.show";
// Limits the base64 text, not the decoded logo: 12,288 characters decode to at most 12,288 / 4 * 3
// = 9,216 bytes. A logo read from a file has its own limit, maxLogoBytes.
constexpr qsizetype maxLogoTextBytes = 12'288;

// The brand that a request describes; without a logo of its own it takes `fallbackLogo`.
std::shared_ptr<const Brand> requestedBrand(const Json& request, const QByteArray& fallbackLogo)
{
    const auto name = textAt(request, "name");
    if (!name || !hasOnlyKeys(request, {"action", "revision", "name", "logoPNG"}))
        return nullptr;
    // An absent logo takes the fallback, but one that is present and malformed refuses the whole
    // request, so it does not silently pass as the old logo.
    if (!hasKey(request, "logoPNG"))
        return Brand::create(*name, fallbackLogo);
    const auto text = textAt(request, "logoPNG");
    const auto logo = text && text->size() <= maxLogoTextBytes ? decodeBase64(*text) : std::nullopt;
    return logo ? Brand::create(*name, *logo) : nullptr;
}

// Empty when the file is a link, too large or unreadable.
QByteArray readLogo(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QByteArray() : readFile(path, maxLogoBytes).value_or(QByteArray());
}

} // namespace

// selected_ is declared before enabled_ and so is initialised first, because enabled_ reads it. A
// stored switch without a usable brand therefore starts disabled.
BrandControls::BrandControls(QWidget* window, Defaults& defaults)
    : window_(window)
    , defaults_(defaults)
    , selected_(
          Brand::create(defaults.text(titleKey).value_or(QString()), defaults.bytes(logoKey).value_or(QByteArray())))
    , enabled_(selected_ && defaults.boolean(showKey) == true)
{
}

BrandControls::~BrandControls()
{
    close();
}

bool BrandControls::isOpen() const
{
    return picker_ || (card_ && card_->isVisible());
}

Reply BrandControls::status() const
{
    return succeed({{"revision", revision_},
                    {"enabled", brand() != nullptr},
                    {"hasLogo", selected_ != nullptr},
                    {"name", selected_ ? selected_->name : QString()},
                    {"pending", picker_ ? "logo" : "none"}});
}

Reply BrandControls::dispatch(const Json& request, const Caller& caller)
{
    if (!caller.authorized())
        return refuse(Refusal::denied);
    const auto action = textAt(request, "action");
    if (!action)
        return refuse(Refusal::invalid);
    if (action == "status")
        return request.size() == 1 ? status() : refuse(Refusal::invalid);
    // A status request returns before this check, since it is how callers learn the revision.
    // Opening a file pick at revision 4 answers with 5, and the end of the pick makes it 6, so the
    // caller has to ask again.
    if (wholeNumberAt(request, "revision") != revision_)
        return refuse(Refusal::stale);
    if (!caller.idle || isOpen())
        return refuse(Refusal::busy);

    if (const auto done = perform(*action, request, caller); !done)
        return refuse(done.error());
    commit();
    return status();
}

std::expected<void, Refusal> BrandControls::perform(const QString& action, const Json& request, const Caller& caller)
{
    const auto name = textAt(request, "name");
    const auto brand = action == "preview"     ? requestedBrand(request, samplePNG())
                       : action == "configure" ? requestedBrand(request, selected_ ? selected_->png : QByteArray())
                                               : nullptr;
    bool shown = true;
    // The key counts refuse extra fields: action and revision make two, and choose_logo adds name
    // as the third. A preview or configure whose brand is null falls through to invalid.
    if (action == "preview" && brand)
        shown = present(brand);
    else if (action == "configure" && brand)
        apply(brand);
    else if (action == "choose_logo" && name && request.size() == 3)
        shown = pick(*name, window_, PickGoal::apply, caller.authorized);
    else if (action == "disable" && request.size() == 2)
        disable();
    else if (action == "reset" && request.size() == 2)
        forgetBrand();
    else
        return std::unexpected(Refusal::invalid);

    if (!shown)
        return std::unexpected(Refusal::unavailable);
    return {};
}

void BrandControls::apply(std::shared_ptr<const Brand> brand)
{
    selected_ = std::move(brand);
    enabled_ = true;
    defaults_.setBytes(logoKey, selected_->png);
    defaults_.set(titleKey, selected_->name);
    defaults_.set(showKey, true);
}

void BrandControls::disable()
{
    // The brand stays in memory and in the defaults, so that toggle can show it again.
    enabled_ = false;
    defaults_.set(showKey, false);
}

void BrandControls::forgetBrand()
{
    enabled_ = false;
    selected_.reset();
    for (const QString& key : {titleKey, logoKey, showKey})
        defaults_.remove(key);
}

void BrandControls::commit()
{
    // Raised before the notification, so that a listener that calls changes() sees the new count.
    ++revision_;
    notify(changed);
    refresh();
}

void BrandControls::show()
{
    present(selected_ ? selected_ : Brand::create("Cedar & Co.", samplePNG()));
}

bool BrandControls::present(std::shared_ptr<const Brand> brand)
{
    if (!window_ || ui::attachedSheet(window_) || isOpen())
        return false;
    if (!card_)
        makeCard();
    card_->edit(std::move(brand));
    // edit has refreshed the card with the last state it was given; this brings in the current
    // one.
    refresh();
    card_->center();
    card_->present();
    return true;
}

void BrandControls::makeCard()
{
    card_ = std::make_unique<BrandPanel>();
    card_->willClose = [this] { close(); };
    card_->pickLogo = [this] {
        card_->setError({});
        // The sheet hangs on the card and its result becomes a draft. The user is acting in
        // person, so permission is taken as given.
        pick(card_->name(), card_.get(), PickGoal::preview, [] { return true; });
    };
    card_->applyDraft = [this] {
        if (const auto draft = card_->finishedDraft(); draft && !picker_) {
            apply(draft);
            card_->setError({});
            commit();
        }
    };
    card_->toggle = [this] {
        if (!selected_ || picker_)
            return;
        if (enabled_)
            disable();
        else
            apply(selected_);
        card_->edit(selected_);
        commit();
    };
}

void BrandControls::refresh()
{
    if (card_)
        card_->refresh(
            {.picking = !picker_.isNull(), .hasSavedBrand = selected_ != nullptr, .savedBrandShown = enabled_});
}

bool BrandControls::pick(const QString& name, QWidget* parent, PickGoal goal, std::function<bool()> authorized)
{
    if (picker_ || !parent || ui::attachedSheet(parent))
        return false;
    picker_ = ui::chooseFile(
        parent, "Choose a static PNG you have permission to use for " + name + ".", "PNG (*.png)",
        pick_.guard([this, name, goal, authorized = std::move(authorized)](const std::optional<QString>& path) {
            // Cleared first, so that commit shows no pending pick. Cancelling or an unreadable
            // file skips take but still commits, because the pending state has changed.
            picker_.clear();
            if (const QByteArray png = path && authorized() ? readLogo(*path) : QByteArray(); !png.isEmpty())
                take(name, png, goal);
            commit();
        }));
    refresh();
    return true;
}

void BrandControls::take(const QString& name, const QByteArray& png, PickGoal goal)
{
    const auto brand = Brand::create(name, png);
    // The preview goal comes from the card's own button, so card_ exists here. A pick started by
    // dispatch may have no card, hence the check further down.
    if (brand && goal == PickGoal::preview)
        card_->edit(brand);
    else if (brand)
        apply(brand);
    else if (card_)
        card_->setError("The file could not be verified. Your previous choice is unchanged.");
}

void BrandControls::close()
{
    // Revoked before the sheet ends, so that its callback can't commit during closing or after
    // destruction.
    pick_.revoke();
    if (QWidget* picker = std::exchange(picker_, nullptr))
        ui::endSheet(picker);
    if (card_) {
        card_->hide();
        card_->edit(nullptr);
    }
}

} // namespace sollerin
