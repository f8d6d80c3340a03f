/*
 * Implements a pop-up menu, a row of exclusive segments and a slider, drawn in the kit's look on
 * top of Qt's widgets. Each runs its action when the user makes a choice, whereas setting a
 * selection or number through the kit's own setters stays silent. Segments are separate radio
 * buttons placed in proportion to their widths. The slider holds whole positions inside and
 * converts them to and from the caller's range.
 */
#include "platform/ui/Choices.h"

#include "platform/core/Lifetime.h"
#include "platform/ui/Bezel.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <numeric>

namespace sollerin::ui {
namespace {

constexpr double sideInset = 3;
constexpr double knobRadius = 8;
constexpr int smoothSteps = 1000;

// As radio buttons under one parent, the segments exclude each other through Qt's auto-exclusive
// behaviour, so no button group is needed.
class Segment : public QRadioButton {
public:
    explicit Segment(const QString& title)
        : QRadioButton(withoutMnemonic(title))
        , title_(title)
    {
        setFont(ui::font(13, Weight::medium));
        setAttribute(Qt::WA_Hover);
    }

protected:
    // The whole segment takes clicks, not just the area where Qt would draw its indicator and
    // label.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const auto area = beginDrawing(painter, this);
        const double radius = bezel::radius - 1;
        if (isChecked()) {
            fillRounded(painter, area, radius, withAlpha(color::white, isEnabled() ? 1 : 0.6));
            strokeRounded(painter, area, radius, isEnabled() ? color::controlBorder : color::separator);
        } else if (isEnabled() && underMouse()) {
            fillRounded(painter, area, radius, withAlpha(color::white, 0.4));
        }
        if (bezel::showsFocus(this))
            bezel::drawFocusRing(painter, area, radius);
        const auto ink = !isEnabled() ? color::disabledLabel : isChecked() ? color::accent : color::muted;
        drawTextBox(painter, title_, area.adjusted(3, 0, -3, 0), font(), ink,
                    {.alignment = Qt::AlignCenter, .wraps = false, .smallestScale = 0.76});
    }

private:
    QString title_;
};

QStandardItem* itemOf(const QComboBox* box, int index)
{
    // A combo box starts with a standard item model, which this cast relies on; setting another
    // kind of model would break it. An index out of range gives null, which both callers check.
    return static_cast<QStandardItemModel*>(box->model())->item(index);
}

} // namespace

PopUp::PopUp(const QStringList& items, Action initialAction)
    : action(std::move(initialAction))
{
    setFont(ui::font(13, Weight::medium));
    setAttribute(Qt::WA_Hover);
    setItemDelegate(new QStyledItemDelegate(this));
    setMaxVisibleItems(16);
    addItems(items);
    // `activated` comes from the user's choice, not from `setCurrentIndex`. It also comes when the
    // current item is picked again, so the action may run without a change.
    connect(this, &QComboBox::activated, this, [this] { notify(action); });
}

void PopUp::setItemEnabled(int index, bool enabled)
{
    if (auto* item = itemOf(this, index))
        item->setEnabled(enabled);
}

bool PopUp::isItemEnabled(int index) const
{
    const auto* item = itemOf(this, index);
    return item && item->isEnabled();
}

void PopUp::showPopup()
{
    // The list may be wider than the control, so that long items are not cut to its width.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 24);
    QComboBox::showPopup();
}

void PopUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto face = bezel::face(beginDrawing(painter, this), sideInset);
    bezel::draw(painter, face, this, false);
    // The right margin of 26 keeps the text clear of the chevron, which starts 22 from the edge.
    drawTextBox(painter, currentText(), face.adjusted(10, 0, -26, 0), font(),
                isEnabled() ? color::label : color::disabledLabel,
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wraps = false, .smallestScale = 0.84});
    drawSymbol(painter, "chevron.down", {face.right() - 22, face.y(), 13, face.height()},
               isEnabled() ? color::accent : color::disabledLabel, Weight::heavy);
}

// A stray scroll must not change a choice that starts work.
void PopUp::wheelEvent(QWheelEvent* event)
{
    // An ignored event goes on to the parent, so a page around the control can still scroll.
    event->ignore();
}

Segmented::Segmented(const QStringList& titles, Action initialAction)
    : action(std::move(initialAction))
    , widths_(titles.size(), 1.0)
{
    for (const auto& title : titles) {
        segments_ << add(new Segment(title), {});
        connect(segments_.last(), &QAbstractButton::clicked, this, [this] { notify(action); });
    }
}

int Segmented::selected() const
{
    // Gives -1 when no segment is checked, as before the first choice.
    const auto found = std::ranges::find_if(segments_, &QAbstractButton::isChecked);
    return found == segments_.end() ? -1 : int(found - segments_.begin());
}

void Segmented::setSelected(int index)
{
    for (int each = 0; each < segments_.size(); ++each) {
        // Qt refuses to uncheck the chosen button of an exclusive group, so exclusivity is lifted
        // for the change. That also lets an index of -1 clear the whole row. `setChecked` emits no
        // `clicked`, so no action runs.
        segments_[each]->setAutoExclusive(false);
        segments_[each]->setChecked(each == index);
        segments_[each]->setAutoExclusive(true);
    }
}

void Segmented::setWidths(const QList<double>& widths)
{
    widths_ = widths;
    placeSegments();
}

void Segmented::draw(QPainter& painter)
{
    fillRounded(painter, bezel::face(bounds(), sideInset), bezel::radius + 1, withAlpha(color::accent, 0.11));
}

void Segmented::resizeEvent(QResizeEvent*)
{
    placeSegments();
}

void Segmented::placeSegments()
{
    const auto row = flipped(bezel::face(bounds(), sideInset), bounds().height()).adjusted(2, 2, -2, -2);
    const double total = std::accumulate(widths_.begin(), widths_.end(), 0.0);
    double x = row.x();
    for (int index = 0; index < segments_.size(); ++index) {
        // Widths are shares, not points: 1, 1 and 2 in a row of 200 give 50, 50 and 100. A segment
        // without an entry in the list gets a width of 0.
        const double width = row.width() * widths_.value(index) / total;
        setFrame(segments_[index], {x, row.y(), width, row.height()});
        x += width;
    }
}

Slider::Slider(double lowest, double highest, int ticks, Action initialAction)
    : QSlider(Qt::Horizontal)
    , action(std::move(initialAction))
    , lowest_(lowest)
    , highest_(highest)
    , ticks_(ticks)
{
    // Five ticks give the positions 0 to 4. With one tick or none the slider moves through 1000
    // fine steps, where an arrow key moves 20 and a page key 100.
    setRange(0, ticks > 1 ? ticks - 1 : smoothSteps);
    setSingleStep(ticks > 1 ? 1 : smoothSteps / 50);
    setPageStep(ticks > 1 ? 1 : smoothSteps / 10);
    connect(this, &QSlider::valueChanged, this, [this] {
        // Dragging changes the value repeatedly, so the action runs during the drag and not just
        // at its end.
        if (!setting_)
            notify(action);
    });
}

double Slider::number() const
{
    // Between 10 and 50, position 250 of 1000 gives 10 + 40 * 250 / 1000 = 20.
    return lowest_ + (highest_ - lowest_) * value() / maximum();
}

void Slider::setNumber(double number)
{
    // The flag mutes the action while the value is set. The old flag is put back, rather than
    // false, so that a nested call does not unmute the outer one.
    const bool wasSetting = std::exchange(setting_, true);
    // Numbers outside the range go to the nearer end, others to the nearest position. From 0 to
    // 100 with five ticks, 30 becomes 1.2, rounds to 1 and reads back as 25.
    setValue(qRound(std::clamp((number - lowest_) / (highest_ - lowest_), 0.0, 1.0) * maximum()));
    setting_ = wasSetting;
}

QRectF Slider::track() const
{
    const auto size = frameOf(this).size();
    const double margin = knobRadius + 2;
    // The margin leaves room for the knob and its focus ring at both ends: at a width of 120 the
    // track runs from 10 to 110.
    return {margin, std::round(size.height() / 2) - 2, size.width() - 2 * margin, 4};
}

void Slider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    beginDrawing(painter, this);
    painter.setOpacity(isEnabled() ? 1 : bezel::disabledOpacity);
    const auto line = track();
    const QPointF centre(line.x() + line.width() * value() / maximum(), line.center().y());

    if (drawTrack) {
        // The caller's function may change pen, brush or clipping, which must not carry over to
        // the ticks and knob.
        painter.save();
        drawTrack(painter, line);
        painter.restore();
    } else {
        fillRounded(painter, line, 2, color::separator);
        fillRounded(painter, {line.topLeft(), QPointF(centre.x(), line.bottom())}, 2, color::accent);
    }
    for (int tick = 0; ticks_ > 1 && tick < ticks_; ++tick) {
        // The loop runs only with two ticks or more, so the divisor is at least 1.
        const double x = line.x() + line.width() * tick / (ticks_ - 1);
        fillRounded(painter, {x - 1, line.bottom() + 7, 2, 3}, 1, color::controlBorder);
    }

    const QRectF knob(centre - QPointF(knobRadius, knobRadius), QSizeF(2 * knobRadius, 2 * knobRadius));
    fillRounded(painter, knob, knobRadius, color::white);
    strokeRounded(painter, knob, knobRadius, color::accent, 1.5);
    if (bezel::showsFocus(this))
        bezel::drawFocusRing(painter, knob.adjusted(-2, -2, 2, 2), knobRadius + 2);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    // Another button leaves the slider up, so the move handler called next ignores the press. With
    // the left button that same call makes the knob jump to the pointer at once.
    setSliderDown(event->button() == Qt::LeftButton);
    mouseMoveEvent(event);
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer's position is divided by the scale to match the track's units. At a scale of 2
    // and a track from 10 to 110, x = 120 becomes 60, halfway, hence position 500 of 1000. Beyond
    // the ends, `setValue` keeps the result in range.
    if (isSliderDown())
        setValue(qRound((event->position().x() / scaleOf(this) - track().x()) / track().width() * maximum()));
}

void Slider::mouseReleaseEvent(QMouseEvent*)
{
    setSliderDown(false);
}

} // namespace sollerin::ui
