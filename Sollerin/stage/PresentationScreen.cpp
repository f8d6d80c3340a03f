#include "Sollerin/stage/PresentationScreen.h"

#include "Sollerin/stage/PageFetch.h"
#include "Sollerin/stage/PictureWindow.h"
#include "Sollerin/stage/ScreenSlides.h"
#include "Sollerin/stage/ShortId.h"
#include "platform/core/Defaults.h"
#include "platform/core/SerialQueue.h"
#include "platform/ui/Kit.h"
#include "platform/web/PageSnapshot.h"

#include <QScreen>

namespace sollerin {
namespace {

using ui::Weight;

constexpr auto heightKey = "presentationScreen.outputHeight";
constexpr auto previewDeadline = 18s;
constexpr QSize pageViewport(1280, 720);
constexpr int snapshotWidth = 1920;

} // namespace

PresentationScreen::PresentationScreen(Defaults& preferences)
    : preferences_(preferences)
{
}

PresentationScreen::~PresentationScreen()
{
    if (controls_)
        delete controls_->window;
}

void PresentationScreen::show()
{
    if (!controls_) {
        stop();
        makeAudience();
        makeControls();
        blank();
        sizeAudience(outputHeight());
        audience_->center();
        placeSideBySide();
        audience_->show();
    }
    if (!backgrounded_)
        controls_->window->present();
}

void PresentationScreen::stop()
{
    blank();
    audience_.reset();
    if (const auto controls = std::exchange(controls_, std::nullopt)) {
        // This may be running inside one of the window's own events.
        controls->window->willClose = nullptr;
        controls->window->hide();
        controls->window->deleteLater();
    }
}

void PresentationScreen::setBackground(bool background)
{
    if (std::exchange(backgrounded_, background) != background && controls_)
        controls_->window->setVisible(!background);
}

bool PresentationScreen::project(const QImage& image, int height)
{
    if (!isMainThread() || controls_ || !isOneOf(height, 720, 1080))
        return false;
    const bool opening = !audience_;
    if (opening)
        makeAudience();
    sizeAudience(height);
    if (opening)
        audience_->center();
    audience_->setPicture(image);
    audience_->show();
    return audience_->isInert();
}

bool PresentationScreen::loadPrivatePage(const QString& address, std::function<void(QImage)> result)
{
    if (audience_ || !ScreenPage::url(address))
        return false;
    pageResult_ = std::move(result);
    previewPage(address);
    return true;
}

void PresentationScreen::cancelPrivatePage()
{
    pageResult_ = nullptr;
    resetPreview();
}

void PresentationScreen::makeAudience()
{
    audience_ = std::make_unique<PictureWindow>("Sollerin™ Screen", QSize(640, 360), ui::color::ink);
}

void PresentationScreen::makeControls()
{
    auto* window = new ui::Window("Presentation controls · Private", {656, 598});
    window->content()->setFill({240, 245, 243});
    window->willClose = [this] { stop(); };
    window->fitToScreen();
    window->center();
    const auto label = [window](const QString& text, const QFont& font, const QColor& color, const QRectF& frame) {
        auto* made = window->add(new ui::Label(text, font, color), frame);
        made->setWordWrap(false);
        return made;
    };
    const auto button = [window](const QString& title, ui::Action action, const QRectF& frame) {
        auto* made = window->add(new ui::Button(title, std::move(action)), frame);
        made->setFont(ui::font(13, Weight::medium));
        return made;
    };

    auto& controls = controls_.emplace(window);
    label("Presentation screen", ui::font(24, Weight::bold), ui::color::ink, {24, 544, 345, 35});
    label("Share only “Sollerin™ Screen” in your meeting app. Keep this window private.", ui::font(13),
          ui::color::muted, {25, 520, 610, 22});
    controls.quality = window->add(new ui::PopUp({"720p", "1080p"}), {534, 549, 102, 29});
    controls.quality->setAccessibleName("Output size");
    controls.quality->setCurrentIndex(outputHeight() == 1080);
    controls.quality->action = [this] { changeSize(controls_->quality->currentIndex() == 1 ? 1080 : 720); };

    controls.address =
        window->add(new ui::TextField({}, "https://  ·  direct public page, no sign-in or query"), {24, 478, 386, 28});
    controls.address->setAccessibleName("Public HTTPS page address");
    controls.address->changed = [this] {
        resetPreview();
        setNote("Choose Preview page to review a new snapshot privately.");
    };
    button("Preview page", [this] { previewPage(controls_->address->text()); }, {413, 475, 120, 34});
    button("Test slide", [this] { testSlide(); }, {531, 475, 107, 34});

    controls.preview = window->add(new ui::ImageView, {24, 123, 608, 342});
    controls.preview->setAccessibleName("Private preview");
    controls.preview->setFill(ui::color::clear, 11);
    controls.note = label({}, ui::font(13), ui::color::muted, {25, 92, 607, 23});
    controls.status = label({}, ui::font(14, Weight::semibold), ui::color::accent, {25, 42, 244, 25});
    button("Stop", [this] { stop(); }, {266, 39, 88, 34});
    button("Blank now", [this] { blank(); }, {356, 39, 123, 34});
    controls.presentButton = button("Present", [this] { present(); }, {480, 39, 158, 34});
    controls.presentButton->setBezelColor(ui::color::accent);
    label("Static previews only. Scripts, sign-ins and external page assets are blocked.", ui::font(12),
          ui::color::muted, {25, 12, 610, 21});
}

void PresentationScreen::sizeAudience(int height)
{
    audience_->setFixedSize(QSize(height * 16 / 9, height) / audience_->devicePixelRatio());
}

void PresentationScreen::placeSideBySide()
{
    constexpr int gap = 24;
    auto* window = controls_->window;
    const auto area = audience_->screen()->availableGeometry();
    const int together = window->width() + audience_->width() + gap;
    // A picture of 1280 pixels leaves little room beside it. Then each window goes to its own edge, so that the
    // controls hide as little of what the audience sees as they can.
    const bool fits = area.width() >= together + gap;
    audience_->move(fits ? area.center().x() - together / 2 : area.left(), audience_->y());
    const int x = fits ? audience_->x() + audience_->width() + gap : area.x() + area.width() - window->width();
    window->move(x, std::max(audience_->y() + audience_->height() - window->height(), area.top()));
}

int PresentationScreen::outputHeight() const
{
    return preferences_.integer(heightKey) == 1080 ? 1080 : 720;
}

void PresentationScreen::changeSize(int height)
{
    preferences_.set(heightKey, height);
    if (!controls_)
        return;
    controls_->quality->setCurrentIndex(height == 1080);
    sizeAudience(height);
    audience_->center();
}

const QImage& PresentationScreen::slate()
{
    if (slate_.isNull())
        slate_ = ScreenSlides::slate();
    return slate_;
}

bool PresentationScreen::presenting() const
{
    return audience_ && !audience_->picture().isNull() && audience_->picture().cacheKey() != slate_.cacheKey();
}

void PresentationScreen::setNote(const QString& note)
{
    if (controls_)
        controls_->note->setText(note);
}

void PresentationScreen::blank()
{
    if (audience_)
        audience_->setPicture(slate());
    resetPreview();
    if (!controls_)
        return;
    controls_->status->setText("On screen · Privacy slate");
    controls_->address->clear();
    setNote("Preview a page or test slide here, then choose Present.");
}

void PresentationScreen::testSlide()
{
    controls_->address->clear();
    stage(ScreenSlides::test());
}

void PresentationScreen::present()
{
    if (!staged_ || !controls_)
        return;
    audience_->setPicture(std::exchange(staged_, std::nullopt)->image);
    controls_->presentButton->setEnabled(false);
    controls_->status->setText("On screen · Presented image");
    setNote("This image stays on screen while you preview another.");
}

void PresentationScreen::stage(const QImage& image)
{
    resetPreview();
    if (!controls_)
        return;
    staged_ = Staged{image, newShortId()};
    controls_->preview->setImage(image);
    controls_->presentButton->setEnabled(true);
    setNote("Private preview · Check the entire image before presenting.");
}

// Dropping a fetch or a render also silences it, so nothing late can be staged.
void PresentationScreen::resetPreview()
{
    timeout_.stop();
    fetch_.reset();
    browser_.reset();
    staged_.reset();
    if (!controls_)
        return;
    controls_->presentButton->setEnabled(false);
    controls_->preview->setImage(slate());
}

void PresentationScreen::previewPage(const QString& address)
{
    resetPreview();
    const auto page = ScreenPage::url(address);
    if (!page) {
        setNote("Use a direct public https:// address without credentials, port, query or fragment.");
        return;
    }
    setNote("Preparing a private snapshot…");
    timeout_.once(previewDeadline, [this] { finishPage({}); });
    fetch_ = std::make_unique<PageFetch>(*page, [this](const std::optional<QString>& body) {
        fetch_.reset();
        body ? renderPage(*body) : finishPage({});
    });
}

void PresentationScreen::renderPage(const QString& body)
{
    browser_ = std::make_unique<PageSnapshot>(ScreenPage::confined(body), pageViewport, snapshotWidth,
                                              [this](const QImage& snapshot) { finishPage(snapshot); });
}

void PresentationScreen::finishPage(const QImage& snapshot)
{
    resetPreview();
    if (pageResult_)
        std::exchange(pageResult_, nullptr)(snapshot);
    else if (snapshot.isNull())
        setNote("No preview. Try a direct public HTML page under 2 MB without redirects.");
    else
        stage(snapshot);
}

} // namespace sollerin
