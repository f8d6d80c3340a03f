/*
 * Shows the rendering limits in a sheet and offers the same settings as status and configure
 * commands. Sliders, check box and reset button all send a small request through configure, which
 * passes it to the quality object and then calls refresh. The sheet keeps no settings of its own:
 * refresh reads settings, decision and bands back from the quality object, also twice a second
 * while the sheet is up. Tiers travel as raw values from 0 and gain 1 only in displayed text.
 */
#include "Sollerin/avatar/GPUControls.h"

#include "Sollerin/common/Reply.h"
#include "platform/ui/Kit.h"

#include <QPainter>

namespace sollerin {
namespace {

using std::to_underlying;
using ui::Weight;

constexpr int topTier = to_underlying(AvatarBudget::Tier::ultra);
const QColor accent = QColor::fromRgbF(0.01, 0.36, 0.34);
const QColor muted = QColor::fromRgbF(0.24, 0.34, 0.38);

// The user counts tiers from 1.
QString range(int first, int last)
{
    // An empty band arrives as a last tier below the first, as in range(0, -1) when no tier is
    // comfortable. Otherwise range(0, 2) gives "1–3" and range(2, 2) gives "3".
    if (last < first)
        return "—";
    return first == last ? QString::number(last + 1) : QString("%1–%2").arg(first + 1).arg(last + 1);
}

QString tierList()
{
    QStringList lines;
    for (const auto tier : AvatarBudget::allTiers)
        lines.append(QString("%1 · %2").arg(to_underlying(tier) + 1).arg(label(tier)));
    return lines.join('\n');
}

void drawBudgetTrack(QPainter& painter, const QRectF& track, const GPUHeadroom::Bands& bands)
{
    constexpr double overhang = 8;
    // Each band is centred on its slider stop and reaches halfway to the next; the end bands run
    // past the track by the overhang. With a step of 60, tier 0 covers −8 to 30 and tier 1 covers
    // 30 to 90.
    const double step = track.width() / topTier;
    for (int tier = 0; tier <= topTier; ++tier) {
        const double left = track.left() + (tier == 0 ? -overhang : step * (tier - 0.5));
        const double right = track.left() + step * tier + (tier == topTier ? overhang : step / 2);
        // Red is tested first, so a limited tier stays red even if the comfortable range were to
        // reach it.
        const QColor color = tier >= bands.limitedFrom         ? ui::color::red
                             : tier > bands.comfortableThrough ? ui::color::gray
                                                               : ui::color::green;
        // Half a pixel is taken from both sides to leave a gap between bands, and the width is
        // held at zero or more for a very narrow track.
        ui::fillRounded(painter, {left + 0.5, track.center().y() - 3, std::max(right - left - 1, 0.0), 6}, 2, color);
    }
}

QString note(const GPUHeadroom::Bands& bands, const GPUSettings& settings)
{
    // The memory wording is used only once timing is available; until then the waiting text takes
    // its place.
    const QString measured =
        bands.memoryAvailable ? "Ranges use frame timing and Metal memory." : "Metal memory reading unavailable.";
    return (bands.timingAvailable ? measured : "Waiting for live preview timing.") + " " +
           (settings.automatic
                ? "The locked slider follows the current target. Safety limits can override your minimum."
                : "Manual targets in red remain limited until conditions improve. Audio takes priority.");
}

} // namespace

GPUControls::GPUControls(AvatarQuality& quality)
    : quality_(quality)
{
}

// Defined here, where ui::Window is a complete type, because the unique_ptr must be able to delete
// it and the header includes only forward declarations.
GPUControls::~GPUControls() = default;

void GPUControls::open(QWidget* window)
{
    // Nothing happens if the window already carries a sheet or this sheet is attached somewhere,
    // so there is never a second attachment.
    if (ui::attachedSheet(window) || (sheet_ && ui::sheetParent(sheet_.get())))
        return;
    // The sheet is built on first use and kept for later openings.
    if (!sheet_)
        makeSheet();
    refresh();
    timer_.repeat(500ms, [this] { refresh(); });
    // The timer stops in the sheet's end callback, so close only has to end the sheet.
    ui::beginSheet(window, sheet_.get(), [this](int) { timer_.stop(); });
}

void GPUControls::close()
{
    if (sheet_)
        ui::endSheet(sheet_.get());
}

Json GPUControls::status()
{
    const auto decision = quality_.decision();
    const auto bands = quality_.bands();
    return succeed(
        merged(quality_.settings().fields(), {
                                                 {"ceiling", to_underlying(decision.ceiling)},
                                                 {"effective", to_underlying(decision.tier)},
                                                 {"height", height(decision.tier)},
                                                 {"fps", hz(decision.tier)},
                                                 {"reason", AvatarQuality::reasonWords.word(decision.reason)},
                                                 {"belowMinimum", decision.tier < quality_.settings().minimum},
                                                 {"comfortableThrough", bands.comfortableThrough},
                                                 {"limitedFrom", bands.limitedFrom},
                                                 {"timingAvailable", bands.timingAvailable},
                                                 {"memoryAvailable", bands.memoryAvailable},
                                                 {"trend", quality_.trend()},
                                             }));
}

Json GPUControls::configure(const Json& request)
{
    if (!quality_.configure(request))
        return refuse(Refusal::invalid);
    // Without a sheet this returns at once, so the command also works before the sheet has been
    // opened.
    refresh();
    return status();
}

void GPUControls::makeSheet()
{
    sheet_ = std::make_unique<ui::Window>("Local GPU · Avatar rendering", QSizeF(580, 488),
                                          ui::WindowStyle{.closable = false});
    sheet_->content()->setFill(QColor::fromRgbF(0.97, 0.98, 0.97));
    sheet_->add(new ui::Label("Local GPU", ui::font(24, Weight::bold)), {24, 435, 340, 36});
    automatic_ = sheet_->add(new ui::CheckBox("Automatic",
                                              [this] {
                                                  // automatic_ is read at the click, by which time the
                                                  // surrounding assignment has set it.
                                                  configure({{"automatic", automatic_->isChecked()}});
                                              }),
                             {436, 439, 120, 31});
    automatic_->setFont(ui::font(14, Weight::semibold));
    automatic_->setToolTip("Let this Mac choose an appropriate rendering target within the preferred range.");

    sheet_->add(ui::panel(QColor::fromRgbF(0.88, 0.94, 0.93), 14), {22, 319, 536, 104});
    heading_ = sheet_->add(new ui::Label({}, ui::font(11, Weight::semibold), accent), {40, 393, 496, 18});
    reading_ = sheet_->add(new ui::Label({}, ui::digitFont(23, Weight::bold), accent), {40, 361, 496, 31});
    reason_ = sheet_->add(new ui::Label({}, ui::font(13, Weight::medium)), {40, 326, 496, 33});

    // These read the settings at the moment a slider moves, not when the sheet is built. The row
    // handlers copy them, so they outlive this method.
    const auto lowest = [this] { return to_underlying(quality_.settings().minimum); };
    const auto highest = [this] { return to_underlying(quality_.settings().maximum); };
    lower_ = addRow(0, "Preferred min", "Preferred minimum", [=, this](int tier) {
        // The minimum stops at the maximum instead of pushing it: with a maximum of 2, dragging to
        // 4 sends 2. The maximum slider mirrors this, so neither sends a crossed range.
        configure({{"minimum", std::min(tier, highest())}});
    });
    upper_ = addRow(1, "Maximum", "Maximum render target", [=, this](int tier) {
        configure({{"maximum", std::max(tier, lowest())}});
    });
    dial_ = addRow(2, {}, "Manual target", [=, this](int tier) {
        // In automatic mode the dial shows the current decision, which must not be stored as the
        // manual target.
        if (!quality_.settings().automatic)
            configure({{"target", std::clamp(tier, lowest(), highest())}});
    });

    legend_ = sheet_->add(new ui::Label({}, ui::font(13, Weight::semibold), muted), {25, 136, 536, 21});
    note_ = sheet_->add(new ui::Label({}, ui::font(13), muted), {25, 91, 530, 43});
    footer_ = sheet_->add(new ui::Label({}, ui::font(13, Weight::semibold), accent), {25, 66, 526, 22});
    // "reset" must be the only key, since GPUSettings::applying accepts it in no other form.
    sheet_->add(new ui::Button("Reset limits", [this] { configure({{"reset", true}}); }), {18, 14, 132, 34});
    sheet_->add(new ui::Button("Done", [this] { close(); }), {456, 14, 106, 34})->setKeyEquivalent(Qt::Key_Return);
}

GPUControls::Row GPUControls::addRow(int index, const QString& caption, const QString& accessibleName,
                                     std::function<void(int)> moved)
{
    // Rows lie 48 apart, so indexes 0, 1 and 2 give y values of 268, 220 and 172.
    const double y = 268 - 48 * index;
    const Row row{
        sheet_->add(new ui::Label(caption, ui::font(13, Weight::medium)), {25, y, 116, 22}),
        sheet_->add(new ui::Slider(0, topTier, topTier + 1), {141, y - 4, 288, 34}),
        sheet_->add(new ui::Label({}, ui::digitFont(13, Weight::semibold)), {429, y, 125, 22}),
    };
    row.value->setAlignment(Qt::AlignRight);
    row.slider->setAccessibleName(accessibleName);
    row.slider->setToolTip(tierList());
    // The handler captures the slider pointer, not the local row. Rounding turns the slider's
    // number into a whole tier.
    row.slider->action = [slider = row.slider, moved = std::move(moved)] { moved(qRound(slider->number())); };
    // bands_ is read at each painting, so a refresh needs only a repaint to recolour the track.
    row.slider->drawTrack = [this](QPainter& painter, const QRectF& track) { drawBudgetTrack(painter, track, bands_); };
    return row;
}

void GPUControls::refresh()
{
    if (!sheet_)
        return;
    const auto& settings = quality_.settings();
    const auto decision = quality_.decision();
    // This must come before the show calls, whose accessible descriptions are taken from bands_.
    bands_ = quality_.bands();

    show(lower_, settings.minimum);
    show(upper_, settings.maximum);
    show(dial_, settings.automatic ? decision.tier : settings.target);
    automatic_->setChecked(settings.automatic);
    dial_.slider->setEnabled(!settings.automatic);
    dial_.caption->setText(settings.automatic ? "Current · locked" : "Manual target");
    // The dial changes its role with the mode, so its accessible name follows the visible caption.
    dial_.slider->setAccessibleName(dial_.caption->text());

    const bool belowMinimum = decision.tier < settings.minimum;
    heading_->setText(QString("PREVIEW TARGET   /   ") + (settings.automatic ? "AUTOMATIC" : "MANUAL"));
    reading_->setText(label(decision.tier));
    reason_->setColor(belowMinimum ? ui::color::orange : muted);
    reason_->setText(AvatarQuality::reasonTitle(decision.reason) +
                     (belowMinimum ? " · Below your preferred minimum to protect the call."
                                   : " · Current upper limit " + label(decision.ceiling)));
    // With comfortableThrough at 1 and limitedFrom at 3, green reads "1–2", gray reads "3" and red
    // begins at 4.
    legend_->setText("Green · Comfortable " + range(0, bands_.comfortableThrough) + "     Gray · Test " +
                     range(bands_.comfortableThrough + 1, bands_.limitedFrom - 1) + "     Red · Limited " +
                     range(bands_.limitedFrom, topTier));
    note_->setText(note(bands_, settings));
    footer_->setText(
        QString("Camera output up to %1p · %2 fps").arg(cameraHeight(decision.tier)).arg(cameraHz(decision.tier)));
}

void GPUControls::show(const Row& row, AvatarBudget::Tier tier)
{
    const int number = to_underlying(tier);
    row.value->setText(QString("%1   %2").arg(number + 1).arg(label(tier)));
    row.slider->setNumber(number);
    row.slider->setAccessibleDescription(row.value->text() + " · " + bands_.description(number));
    // The bands may have changed while the number stayed the same, so a repaint is requested
    // regardless.
    row.slider->update();
}

} // namespace sollerin
