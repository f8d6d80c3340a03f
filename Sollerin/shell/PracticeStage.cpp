/*
 * Layers the slide, the still, a drawing or rig renderer and the labels in one fixed 640 by 360
 * view. The still sets the geometry: arrange gives portrait_ its frame and visibility, and both
 * renderers copy them, so portrait_ has to be settled before they are placed. A renderer comes in
 * through configureDrawing or configureRig and is disposed of when it is replaced, when it fails
 * or when the stage goes. Its callbacks act only while the stage still holds it, so a late event
 * from a replaced renderer changes nothing.
 */
#include "Sollerin/shell/PracticeStage.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/shell/CameraOverlayView.h"
#include "platform/ui/Kit.h"

#include <QPainterPath>
#include <QVariantAnimation>

namespace sollerin {
namespace {

using ui::Weight;

constexpr QRectF wholeStage(0, 0, 640, 360);
// A width of 188 at 16:9 gives 105.75, hence 106, and 438 + 188 = 626 leaves 14 free at the right.
constexpr QRectF insetPicture(438, 50, 188, 106);
constexpr QColor ringColor(130, 236, 196);
constexpr double ringWidth = 3;
constexpr double cornerRadius = 14;

ui::Label* centred(const QString& text, int size, Weight weight, const QColor& color = ui::color::white)
{
    auto* label = new ui::Label(text, ui::font(size, weight), color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

class Corner : public ui::View {
public:
    Corner(const QColor& surround, QPointF centre)
        : surround_(surround)
        , centre_(centre)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void draw(QPainter& painter) override
    {
        // The default odd-even rule leaves the overlap of square and circle unpainted, so only the
        // sliver beyond the arc takes the colour.
        QPainterPath outside;
        outside.addRect(bounds());
        outside.addEllipse(centre_, cornerRadius, cornerRadius);
        painter.fillPath(outside, surround_);
    }

private:
    QColor surround_;
    QPointF centre_;
};

} // namespace

// Members are initialised in the order the header declares them, and Qt stacks a later child over
// an earlier one, so the declarations also fix the layers from idle_ up to badge_.
PracticeStage::PracticeStage()
    : View(wholeStage.size())
    , idle_(add(centred("Avatar paused", 18, Weight::medium, {191, 218, 214}), {0, 160, 640, 36}))
    , slide_(add(new ui::ImageView, wholeStage))
    , portrait_(add(new ui::ImageView, wholeStage))
    , cameraOverlay_(add(new CameraOverlayView, wholeStage))
    , notice_(add(centred("Sollerin™  ·  AI assistant", 13, Weight::medium), {16, 8, 250, 28}))
    , badge_(add(centred({}, 13, Weight::semibold), {440, 8, 186, 28}))
    , ring_(new QVariantAnimation(this))
{
    setFill({16, 40, 57});
    slide_->setAccessibleName("Local test slide");
    notice_->setFill({21, 46, 59}, 10);
    badge_->setObjectName("stage.badge");
    ring_->setDuration(220);
    ring_->setEndValue(ringWidth);
    connect(ring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& width) {
        // Setting a start value can itself emit a change, which must not draw a ring while the
        // animation is stopped.
        if (ring_->state() == QAbstractAnimation::Running)
            portrait_->setBorder(ringColor, width.toDouble());
    });
    status(std::nullopt, "Divu");
    portrait_->setAccessibleName("Divu’s generated avatar");
    arrange({.slide = true, .video = true});
}

PracticeStage::~PracticeStage()
{
    // Done in the body, while the child widgets still exist; the base class deletes them
    // afterwards.
    disposeRenderers();
}

void PracticeStage::roundAgainst(const QColor& surround)
{
    for (const bool right : {false, true}) {
        for (const bool top : {false, true}) {
            const QPointF place(right ? wholeStage.width() - cornerRadius : 0,
                                top ? wholeStage.height() - cornerRadius : 0);
            // Places count y from the bottom and the painter from the top: the top left corner has
            // place (0, 346) and centre (14, 14).
            const QPointF centre(right ? 0 : cornerRadius, top ? cornerRadius : 0);
            add(new Corner(surround, centre), {place, QSizeF(cornerRadius, cornerRadius)});
        }
    }
}

void PracticeStage::arrange(Shown shown)
{
    slide_->setVisible(shown.slide);
    portrait_->setVisible(shown.video);
    ui::setFrame(portrait_, shown.slide ? insetPicture : wholeStage);
    portrait_->setFill(ui::color::clear, shown.slide ? 10 : 0);

    // Has to follow the portrait_ changes above, because placeRig copies its frame and visibility.
    if (rig_) {
        placeRig();
        rig_->post({{"type", "pause"}, {"value", !shown.video}});
    }
    if (drawing_) {
        ui::setFrame(drawing_->view(), ui::frameOf(portrait_));
        drawing_->pause(!shown.video);
    }

    const bool fullPicture = shown.video && !shown.slide;
    cameraOverlay_->setVisible(fullPicture);
    badge_->setVisible(!fullPicture);
    notice_->setVisible(shown.video && shown.slide);
    idle_->setVisible(!shown.video && !shown.slide);
}

void PracticeStage::status(std::optional<VoicePhase> phase, const QString& name)
{
    const bool speaking = phase == VoicePhase::speaking;
    // A pulse still running would write its own width over the border set below.
    ring_->stop();
    portrait_->setAccessibleName(name + " generated avatar");
    portrait_->setBorder(ringColor, speaking ? ringWidth : 0);

    if (phase == VoicePhase::hand) {
        badge_->setText("✋  Hand raised  ·  Muted");
        badge_->setFill({119, 67, 7}, 10);
    } else {
        badge_->setText(name + (speaking ? "   ·   Speaking" : "   ·   Muted"));
        badge_->setFill(speaking ? ui::color::accent : QColor(37, 63, 80), 10);
    }
}

void PracticeStage::pulseRing(double level)
{
    ring_->stop();
    // A level of 0.5 starts the ring at 3 + 6 × 0.5 = 6, and it shrinks back to 3. The clamp keeps
    // the start between 3 and 9.
    ring_->setStartValue(ringWidth + 6 * std::clamp(level, 0.0, 1.0));
    ring_->start();
}

void PracticeStage::configureDrawing(std::optional<LocalHost> host, std::shared_ptr<PortraitRenderer> prepared,
                                     const std::function<void()>& onFailure)
{
    if (drawing_ && drawing_->renderer().host() == host)
        return;
    dropDrawing();
    if (!host)
        return;

    auto made = PortraitStage::create(*host, std::move(prepared));
    if (!made)
        return onFailure();
    drawing_ = std::move(*made);
    add(drawing_->view(), ui::frameOf(portrait_))->stackUnder(cameraOverlay_);
    // isHidden tells only whether portrait_ itself was hidden, so a window not yet on screen does
    // not count as a pause.
    drawing_->pause(portrait_->isHidden());
    // The callback is stored in the drawing, so it holds the drawing weakly; a shared pointer
    // would keep it alive for good.
    drawing_->onFailure = [stage = QPointer(this), weak = std::weak_ptr(drawing_), onFailure] {
        const auto failed = weak.lock();
        if (!stage || !failed || failed != stage->drawing_)
            return;
        // Copied first, since dropping the drawing may end the callback that owns onFailure. The
        // drop precedes the report, so the receiver can configure a new drawing without losing it.
        const auto report = onFailure;
        stage->dropDrawing();
        report();
    };
}

void PracticeStage::configureRig(std::optional<LocalHost> host, std::shared_ptr<AvatarStage> prepared,
                                 const std::function<void(bool)>& report)
{
    // A prepared rig replaces the current one even for the same host.
    if (!prepared && rig_ && rig_->host() == host)
        return;
    dropRig();
    if (!host)
        return;

    rig_ = prepared ? std::move(prepared) : std::make_shared<AvatarStage>(*host);
    if (rig_->view()->parentWidget() != this)
        add(rig_->view(), ui::frameOf(portrait_));
    placeRig();
    rig_->onEvent = [stage = QPointer(this), weak = std::weak_ptr(rig_), report](const Json& event) {
        const auto sender = weak.lock();
        if (!stage || !sender || sender != stage->rig_)
            return;
        const auto tell = report;
        // An event other than "ready" counts as the end of the rig, which is dropped before false
        // is reported.
        const bool ready = textAt(event, "event") == "ready";
        ready ? stage->placeRig() : stage->dropRig();
        tell(ready);
    };
}

// A page loads only while it is shown, so until it is ready it waits behind the still.
void PracticeStage::placeRig()
{
    auto* view = rig_->view();
    ui::setFrame(view, ui::frameOf(portrait_));
    view->setHidden(portrait_->isHidden());
    view->stackUnder(rig_->ready() ? static_cast<QWidget*>(cameraOverlay_) : portrait_);
}

bool PracticeStage::rigReady() const
{
    return rig_ && rig_->ready();
}

void PracticeStage::disposeRenderers()
{
    dropRig();
    dropDrawing();
}

void PracticeStage::dropDrawing()
{
    // The member is emptied before dispose runs, so an event sent during disposal no longer
    // matches it and is ignored.
    if (const auto dropped = std::exchange(drawing_, nullptr))
        dropped->dispose();
}

void PracticeStage::dropRig()
{
    if (const auto dropped = std::exchange(rig_, nullptr))
        dropped->dispose();
}

} // namespace sollerin
