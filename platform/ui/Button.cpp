/*
 * Draws push buttons and check boxes itself while Qt's classes keep handling clicks, focus and
 * state. Setters store a look and ask for a repaint; painting then picks a flat face or a raised
 * bezel and lays symbol and title over it. The title is kept twice: as given, for drawing and
 * measuring, and escaped, as the text Qt knows.
 */
#include "platform/ui/Button.h"

#include "platform/core/Lifetime.h"
#include "platform/ui/Bezel.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/View.h"

#include <QPainter>

namespace sollerin::ui {
namespace {

constexpr double symbolGap = 5;
constexpr double titleMargin = 4;

} // namespace

QString withoutMnemonic(QString title)
{
    // "Save & Quit" becomes "Save && Quit"; a single "&" would be taken as the mark of a keyboard
    // shortcut.
    return title.replace('&', "&&");
}

Button::Button(const QString& title, Action initialAction)
    : action(std::move(initialAction))
{
    setFont(ui::font(13, Weight::medium));
    setAttribute(Qt::WA_Hover);
    // Otherwise Qt would let a focused button in a dialog take the Return key by itself.
    setAutoDefault(false);
    setTitle(title);
    // The member is looked up at each click, so an action assigned later takes effect without
    // connecting again.
    connect(this, &QPushButton::clicked, this, [this] { notify(action); });
}

void Button::setTitle(const QString& title)
{
    title_ = title;
    setText(withoutMnemonic(title));
}

void Button::setBezelColor(const QColor& color)
{
    bezel_ = color;
    update();
}

void Button::setTint(const QColor& color)
{
    tint_ = color;
    update();
}

void Button::setFace(const QColor& color, double radius)
{
    face_ = color;
    faceRadius_ = radius;
    update();
}

void Button::setSymbol(const QString& name, int fontSize, Weight weight)
{
    symbol_ = name;
    // An empty name also clears the side, so that `contentWidth` reserves nothing for a removed
    // symbol.
    symbolSide_ = name.isEmpty() ? 0 : symbolSide(fontSize);
    symbolWeight_ = weight;
    update();
}

void Button::setTitleAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void Button::setKeyEquivalent(Qt::Key key)
{
    key_ = key;
    update();
}

double Button::contentWidth() const
{
    const bool both = !symbol_.isEmpty() && !title_.isEmpty();
    // The gap counts only between two things. A symbol of 16 with a title 40 wide gives 16 + 5 +
    // 40 = 61.
    return symbolSide_ + (both ? symbolGap : 0) + textWidth(title_, font());
}

QColor Button::bezelColor() const
{
    // A button answering to Return shows the accent colour, unless a bezel colour was set
    // explicitly.
    return !bezel_.isValid() && key_ == Qt::Key_Return ? color::accent : bezel_;
}

QColor Button::contentColor() const
{
    // The order matters. A disabled bezel button is grey whatever its colours; a flat one keeps
    // its colours, since `paintEvent` already dims it through the opacity. White text comes next,
    // for coloured bezels, and so overrides the tint.
    if (!face_.isValid() && !isEnabled())
        return color::disabledLabel;
    if (!face_.isValid() && bezelColor().isValid())
        return color::white;
    return tint_.isValid() ? tint_ : color::label;
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto face = beginDrawing(painter, this);
    if (face_.isValid()) {
        painter.setOpacity(isEnabled() ? 1 : bezel::disabledOpacity);
        drawFlatFace(painter, face);
    } else {
        face = bezel::face(face, 5);
        bezel::draw(painter, face, this, isDown(), bezelColor());
    }
    drawContent(painter, face);
}

void Button::drawFlatFace(QPainter& painter, const QRectF& area) const
{
    const double radius = faceRadius_ > 0 ? faceRadius_ : bezel::radius;
    // With a radius of 0 the face fills its corners, while the hover shade and focus ring fall
    // back to the bezel's radius.
    fillRounded(painter, area, faceRadius_, face_);
    if (isEnabled() && (isDown() || underMouse()))
        fillRounded(painter, area, radius, withAlpha(contentColor(), isDown() ? 0.16 : 0.07));
    if (bezel::showsFocus(this))
        bezel::drawFocusRing(painter, area, radius);
}

void Button::drawContent(QPainter& painter, const QRectF& face) const
{
    auto area = face.adjusted(titleMargin, 0, -titleMargin, 0);
    if (alignment_ & Qt::AlignHCenter) {
        // Symbol and title are centred as one group by narrowing the area from both sides. An area
        // of 100 with content of 59 has 40 to spare, so each side moves in by 20, leaving one
        // point of slack. Content that is too wide gets the whole area, and the title is shrunk
        // below.
        const double spare = std::max(0.0, area.width() - contentWidth() - 1);
        area.adjust(spare / 2, 0, -spare / 2, 0);
    }
    if (!symbol_.isEmpty()) {
        const QRectF box(std::round(area.x()), area.y(), symbolSide_, area.height());
        drawSymbol(painter, symbol_, box, contentColor(), symbolWeight_);
        area.setLeft(area.x() + symbolSide_ + symbolGap);
    }
    drawTextBox(painter, title_, area, font(), contentColor(),
                {.alignment = alignment_ | Qt::AlignVCenter, .wraps = false, .smallestScale = 0.76});
}

CheckBox::CheckBox(const QString& title, Action initialAction)
    : action(std::move(initialAction))
{
    setFont(ui::font(13));
    setAttribute(Qt::WA_Hover);
    setTitle(title);
    // `clicked` is not emitted by `setChecked`, so setting the state from code runs no action.
    connect(this, &QCheckBox::clicked, this, [this] { notify(action); });
}

void CheckBox::setTitle(const QString& title)
{
    title_ = title;
    setText(withoutMnemonic(title));
}

void CheckBox::setTint(const QColor& color)
{
    tint_ = color;
    update();
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto area = beginDrawing(painter, this);
    // The box is 16 high, so it starts 8 above the middle; rounding down keeps its edges on whole
    // points.
    const QRectF box(2, std::floor(area.center().y() - 8), 16, 16);
    painter.setOpacity(isEnabled() ? 1 : bezel::disabledOpacity);

    fillRounded(painter, box, 4, isChecked() ? color::accent : color::white);
    if (isChecked())
        drawSymbol(painter, "checkmark", box.adjusted(1.5, 1.5, -1.5, -1.5), color::white, Weight::heavy);
    else
        strokeRounded(painter, box, 4, isEnabled() && underMouse() ? color::accent : color::disabledLabel);
    if (bezel::showsFocus(this))
        bezel::drawFocusRing(painter, box.adjusted(-2, -2, 2, 2), 6);

    // The box ends at 18, so the title starts 6 points after it.
    drawTextBox(painter, title_, area.adjusted(24, 0, 0, 0), font(), tint_,
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .smallestScale = 0.8});
}

} // namespace sollerin::ui
