/*
 * Keeps the default session length in the defaults store and turns lengths into cost estimates,
 * both for JSON requests and for a sheet. Every length passes through duration, so a stored,
 * requested or typed value outside the range is treated as absent. In the sheet, the presets and
 * select write the two text fields, and refresh derives everything else from those fields. commit
 * saves through configure, the same path that outside requests take. The sheet is built on first
 * use and then kept for later openings.
 */
#include "Sollerin/realtime_audio/LiveBudget.h"

#include "Sollerin/realtime_audio/LiveAllowance.h"
#include "platform/core/Defaults.h"
#include "platform/core/Text.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

using enum ui::Weight;

constexpr auto durationKey = "live.gpt.durationSeconds.v1";
constexpr std::array presetMinutes = {1, 5, 15, 30, 60, 90, 120};
// Wider than the longest session, because estimateLabel takes any number of seconds from its
// callers. The bound also keeps the rounding to whole micro-dollars far from overflow.
constexpr double maxEstimateSeconds = 86'400;
constexpr long long microsPerDollar = 1'000'000;
// Ends the sheet with a code that its handler in open can tell from an ordinary close.
constexpr int monthlyAccessResponse = 1;
constexpr QColor accent{3, 92, 87};
constexpr QColor muted{61, 87, 97};

// The range is checked on the wide integer before it is narrowed, so a huge value cannot wrap into
// an acceptable one.
std::optional<int> duration(std::optional<std::int64_t> seconds)
{
    if (!seconds || *seconds < LiveBudget::minDuration || *seconds > LiveBudget::maxDuration)
        return std::nullopt;
    return int(*seconds);
}

// Whole micro-dollars keep the printed digits exact after one rounding: 60 seconds give 50,000, 15
// give 12,500, and 1 gives 833.
long long microDollars(double seconds)
{
    return std::llround(seconds * LiveAllowance::ratePerMinuteUSD * microsPerDollar / 60);
}

} // namespace

LiveBudget::LiveBudget(Defaults& defaults)
    : defaults_(defaults)
{
}

// Defined here because the unique_ptr needs the complete ui::Window type to delete it.
LiveBudget::~LiveBudget() = default;

int LiveBudget::defaultSeconds() const
{
    // A missing entry, one that is not a whole number and one out of range all fall back to 3,600
    // seconds.
    return duration(asWholeNumber(defaults_.value(durationKey).value_or(nullptr))).value_or(defaultDuration);
}

Reply LiveBudget::quote(const Json& request) const
{
    // An empty request asks about the default length. Otherwise seconds must be the only key: a
    // different single key leaves the value empty, and a second key is refused by the size.
    const auto seconds = request.empty() ? defaultSeconds() : duration(wholeNumberAt(request, "seconds"));
    if (!seconds || request.size() > 1)
        return refuse(Refusal::invalid);
    return succeed({
        {"defaultSeconds", defaultSeconds()},
        {"seconds", *seconds},
        {"estimatedUSD", double(microDollars(*seconds)) / microsPerDollar},
        {"ratePerMinuteUSD", LiveAllowance::ratePerMinuteUSD},
        {"currency", "USD"},
        {"model", "gpt-live-1.1"},
        {"silenceBilled", true},
    });
}

Reply LiveBudget::configure(const Json& request)
{
    const auto seconds = duration(wholeNumberAt(request, "seconds"));
    // Exactly one key is accepted, either a valid seconds or reset set to true. On a reset the
    // optional passed to the store is empty.
    if (request.size() != 1 || (!seconds && boolAt(request, "reset") != true))
        return refuse(Refusal::invalid);
    defaults_.set(durationKey, seconds);
    // The sheet exists even while closed, so its fields follow each change. Values typed but not
    // saved are replaced.
    if (sheet_)
        select(defaultSeconds());
    return status();
}

QString LiveBudget::estimateLabel(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, also gets the dash.
    if (!(seconds >= 0 && seconds <= maxEstimateSeconds))
        return "—";
    const long long micros = microDollars(seconds);
    if (seconds > 0 && micros == 0)
        return "<$0.000001";

    // Six digits are padded first and then trimmed to no fewer than two. 45 seconds cost 37,500
    // micro-dollars, so 037500 becomes 0375 and the label $0.0375, while one hour gives $3.00.
    QString fraction = QString::asprintf("%06lld", micros % microsPerDollar);
    while (fraction.size() > 2 && fraction.endsWith('0'))
        fraction.chop(1);
    return '$' + QString::number(micros / microsPerDollar) + '.' + fraction;
}

// Minutes are not folded into hours: 45 gives 45 s, 90 gives 1 min 30 s, and 3,600 gives 60 min.
QString LiveBudget::durationLabel(int seconds)
{
    if (seconds < 0)
        return "—";
    QString rest = QString::number(seconds % 60) + " s";
    if (seconds < 60)
        return rest;
    return QString::number(seconds / 60) + (seconds % 60 == 0 ? " min" : " min " + rest);
}

void LiveBudget::open(QWidget* window)
{
    // The second test covers the case that the one shared sheet is still attached to another
    // window.
    if (ui::attachedSheet(window) || (sheet_ && ui::sheetParent(sheet_.get())))
        return;
    if (!sheet_)
        makeSheet();
    monthly_->setHidden(!openAllowance);
    // Each opening starts from the saved default, which discards what was typed and then
    // cancelled.
    select(defaultSeconds());
    ui::beginSheet(window, sheet_.get(), lifetime_.guard([this, window](int response) {
        // The callback waits until the sheet has ended, since the window can then take another
        // one. It is skipped if a new sheet is already there.
        if (response == monthlyAccessResponse && !ui::attachedSheet(window))
            notify(openAllowance);
    }));
}

void LiveBudget::makeSheet()
{
    sheet_ = std::make_unique<ui::Window>("GPT-Live · Session length and cost", QSizeF(580, 500));
    sheet_->content()->setFill({247, 250, 247});
    sheet_->add(new ui::Label("GPT-Live voice", ui::font(24, bold)), {24, 449, 309, 35});
    saved_ = sheet_->add(new ui::Label({}, ui::font(13, medium), muted), {326, 452, 230, 24});
    saved_->setAlignment(Qt::AlignRight);
    addFigures();
    addDurationControls();

    sheet_->add(new ui::Label("GPT-Live 1.1 · $0.05 per minute, billed by the second including silence.",
                              ui::font(13, semibold), accent),
                {25, 129, 530, 24});
    sheet_->add(
        new ui::Label(
            "The estimate assumes a full session. Actual usage comes from the provider. Backend models and tools cost extra. Saving only changes the default for future sessions.",
            ui::font(13), muted),
        {25, 67, 530, 59});

    // The buttons capture this without a guard, because the sheet belongs to this object and is
    // destroyed with it.
    sheet_->add(new ui::Button("Use 60 minutes", [this] { select(defaultDuration); }), {18, 14, 146, 34});
    sheet_->add(new ui::Button("Cancel", [this] { ui::endSheet(sheet_.get()); }), {303, 14, 92, 34})
        ->setKeyEquivalent(Qt::Key_Escape);
    save_ = sheet_->add(new ui::Button("Save default", [this] { commit(); }), {397, 14, 165, 34});
    save_->setKeyEquivalent(Qt::Key_Return);
}

void LiveBudget::addFigures()
{
    sheet_->add(ui::panel({224, 240, 237}, 14), {22, 337, 536, 100});
    sheet_->add(new ui::Label("SESSION LENGTH", ui::font(11, semibold), accent), {40, 399, 190, 20});
    sheet_->add(new ui::Label("ESTIMATED VOICE COST", ui::font(11, semibold), accent), {270, 399, 265, 20})
        ->setAlignment(Qt::AlignRight);
    interval_ = sheet_->add(new ui::Label({}, ui::digitFont(24, bold), accent), {39, 354, 224, 40});
    interval_->setAccessibleName("Session length");
    amount_ = sheet_->add(new ui::Label({}, ui::digitFont(24, bold), accent), {264, 354, 272, 40});
    amount_->setAccessibleName("Estimated voice cost");
    amount_->setAlignment(Qt::AlignRight);
}

void LiveBudget::addDurationControls()
{
    sheet_->add(new ui::Label("Presets in minutes", ui::font(14, semibold)), {25, 295, 280, 23});
    monthly_ = sheet_->add(new ui::Button("Monthly access…", [this] { reviewMonthly(); }), {382, 289, 179, 38});
    monthly_->setToolTip(
        "Review paid voice access and monthly limits for the selected assistant. Unsaved duration changes are discarded.");

    QStringList titles;
    for (const int minutes : presetMinutes)
        titles.append(QString::number(minutes));
    choices_ = sheet_->add(new ui::Segmented(titles), {20, 249, 540, 40});
    choices_->setAccessibleName("Session length presets in minutes");
    choices_->action = [this] {
        // A negative index means that no preset is selected, and it must not reach the array.
        if (const int index = choices_->selected(); index >= 0)
            select(presetMinutes[std::size_t(index)] * 60);
    };

    minutes_ = addField("Minutes", 25);
    seconds_ = addField("Seconds", 251);
    hint_ = sheet_->add(new ui::Label, {25, 168, 525, 24});
}

ui::TextField* LiveBudget::addField(const QString& name, double x)
{
    sheet_->add(new ui::Label(name, ui::font(13, medium)), {x, 203, 78, 24});
    auto* field = sheet_->add(new ui::TextField, {x + 81, 201, 101, 32});
    field->setFont(ui::digitFont(17, medium));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(name);
    field->changed = [this] { refresh(); };
    return field;
}

std::optional<int> LiveBudget::currentDuration() const
{
    // Seconds above 59 are refused, not carried into minutes. 120 and 00 give 7,200 and pass,
    // while 120 and 01 or 0 and 14 match the patterns but fail the range check in duration.
    if (!matchesWhole(minutes_->text(), "[0-9]{1,3}") || !matchesWhole(seconds_->text(), "[0-5]?[0-9]"))
        return std::nullopt;
    return duration(minutes_->text().toInt() * 60 + seconds_->text().toInt());
}

void LiveBudget::select(int seconds)
{
    minutes_->setText(QString::number(seconds / 60));
    // The padding shows 65 seconds as 1 and 05.
    seconds_->setText(QString::asprintf("%02d", seconds % 60));
    refresh();
}

void LiveBudget::refresh()
{
    const auto current = currentDuration();
    // An empty duration equals no preset, so it clears the selection just as an odd length does.
    // 900 seconds match 15 minutes and select index 2.
    const auto preset = std::ranges::find_if(presetMinutes, [&](int minutes) { return minutes * 60 == current; });
    choices_->setSelected(preset == presetMinutes.end() ? -1 : int(preset - presetMinutes.begin()));
    saved_->setText("Saved default · " + durationLabel(defaultSeconds()));
    save_->setEnabled(current.has_value());

    hint_->setText(current ? "Choose a preset or enter a duration from 15 seconds to 120 minutes."
                           : "Use 15 seconds to 120 minutes, with seconds from 0 to 59.");
    hint_->setColor(current ? muted : ui::color::red);
    interval_->setText(current ? durationLabel(*current) : "Check duration");
    amount_->setText(current ? estimateLabel(*current) + " USD" : "—");
}

void LiveBudget::commit()
{
    // configure checks the value again, and the sheet stays open unless it reports success.
    if (const auto current = currentDuration(); current && succeeded(configure({{"seconds", *current}})))
        ui::endSheet(sheet_.get());
    else
        refresh();
}

void LiveBudget::reviewMonthly()
{
    // Only ends the sheet with the special code. The handler in open then calls openAllowance.
    if (openAllowance && monthly_->isVisible() && sheet_->isActiveWindow())
        ui::endSheet(sheet_.get(), monthlyAccessResponse);
}

} // namespace sollerin
