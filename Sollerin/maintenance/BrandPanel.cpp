/*
 * Edits a draft brand and shows it on a sample camera frame. Setting a whole brand or typing a
 * name rebuilds the draft, redraws the preview and then goes through setError to refresh, which
 * sets the controls from the draft, the error and the last State. The buttons only call what the
 * owner has set; saving and picking files happen there.
 */
#include "Sollerin/maintenance/BrandPanel.h"

#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/video/LogoFile.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Kit.h"

#include <QBuffer>
#include <QPainterPath>

namespace sollerin {

// Cleaned, so that it can be recognised in a brand that was made from it.
const QByteArray& samplePNG()
{
    static const QByteArray png = [] {
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Ellipses in one path fill by the odd-even rule, so the inner one is a hole. Both are
        // centred on (48, 48), which leaves a band (84 - 36) / 2 = 24 pixels wide.
        QPainterPath ring;
        ring.addEllipse(6, 6, 84, 84);
        ring.addEllipse(30, 30, 36, 36);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ring, QColor::fromRgbF(0.38F, 0.94F, 0.84F));
        painter.end();

        QBuffer buffer;
        image.save(&buffer, "PNG");
        return cleanPng(buffer.data()).value_or(QByteArray());
    }();
    return png;
}

BrandPanel::BrandPanel()
    : ui::Window("Sollerin™ · Your brand", {560, 558})
{
    add(new ui::Label("Your brand", ui::font(21, ui::Weight::semibold)), {24, 509, 316, 31});
    // Has the shape of the rendered frame: 512 x 288 is 1280 x 720 scaled by 0.4, so the preview
    // is not distorted.
    previewImage_ = add(new ui::ImageView, {24, 210, 512, 288});
    previewImage_->setFill(ui::color::clear, 12);
    auto* badge =
        add(new ui::Label("PRIVATE PREVIEW   ·   LOCAL ONLY", ui::font(10, ui::Weight::bold), ui::color::white),
            {42, 226, 202, 16});
    badge->setAlignment(Qt::AlignCenter);
    badge->setFill(QColor::fromRgbF(0.02F, 0.12F, 0.16F, 0.92F), 4);

    field_ = add(new ui::TextField({}, "Your brand name"), {24, 164, 354, 30});
    field_->setAccessibleName("Brand name");
    field_->setFont(ui::font(16));
    field_->changed = [this] { nameChanged(); };
    details_ = add(new ui::Label, {24, 101, 512, 53});
    // The callbacks are looked up on each click, so the owner may set them after construction.
    choose_ = add(new ui::Button("Choose logo…", [this] { notify(pickLogo); }), {384, 163, 156, 35});
    use_ = add(new ui::Button("Use saved brand", [this] { notify(toggle); }), {19, 59, 180, 35});
    publish_ = add(new ui::Button("Apply brand", [this] { notify(applyDraft); }), {384, 15, 156, 35});

    field_->setObjectName("brand.name");
    choose_->setObjectName("brand.choose");
    use_->setObjectName("brand.use");
    publish_->setObjectName("brand.apply");
}

QString BrandPanel::name() const
{
    return field_->text();
}

std::shared_ptr<const Brand> BrandPanel::finishedDraft() const
{
    // Compares the logo bytes, not the name: renaming the example does not make it ready to apply.
    return draftPNG_ == samplePNG() ? nullptr : draft_;
}

void BrandPanel::edit(std::shared_ptr<const Brand> brand)
{
    draft_ = std::move(brand);
    draftPNG_ = draft_ ? draft_->png : QByteArray();
    field_->setText(draft_ ? draft_->name : QString());
    renderPreview();
    setError({});
}

void BrandPanel::nameChanged()
{
    // Built from the kept logo bytes, so after a refused name has left no draft, the next accepted
    // name restores it without another file pick.
    draft_ = Brand::create(name(), draftPNG_);
    renderPreview();
    setError(draft_ ? "" : "Use a brand name of 1–28 characters, starting with a letter or number.");
}

void BrandPanel::setError(const QString& sentence)
{
    error_ = sentence;
    refresh(state_);
}

void BrandPanel::refresh(const State& state)
{
    state_ = state;
    details_->setText(
        error_.isEmpty()
            ? "Try a name and a static PNG up to 2 MB. Select Apply brand to update the app and camera. The AI and media notices stay visible."
            : error_);
    details_->setColor(error_.isEmpty() ? ui::color::secondaryLabel : ui::color::red);
    field_->setEnabled(!state.picking);
    // A draft is needed because the picked file is combined with the current name, and a refused
    // name would make that fail.
    choose_->setEnabled(!state.picking && draft_);
    publish_->setEnabled(!state.picking && finishedDraft());
    publish_->setToolTip(draftPNG_ == samplePNG() ? "Choose your own logo to replace this example." : "");
    use_->setVisible(state.hasSavedBrand);
    use_->setEnabled(!state.picking);
    use_->setTitle(state.savedBrandShown ? "Use default brand" : "Use saved brand");
}

void BrandPanel::renderPreview()
{
    static const QImage portrait(Bundle::main().resource("Portraits/divu.png"));
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor::fromRgbF(0.02F, 0.21F, 0.24F));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame.rect(), portrait);
    AvatarFeed::drawOverlay(painter, {.customBrand = draft_});
    // Painting has to end before the image is handed on.
    painter.end();

    previewImage_->setImage(frame);
    previewImage_->setAccessibleName("Private camera preview · " + (draft_ ? draft_->name : "Sollerin™") +
                                     " · AI assistant");
}

} // namespace sollerin
