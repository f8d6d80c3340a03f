/*
 * Builds the card once, hidden, with four labels and three buttons, and then only swaps texts and
 * visibility. `show` places and raises it, `render` fills it for a named state, and `remove` hides
 * it but keeps the views for the next check. The last key is remembered, so frequent calls with an
 * unchanged state cost nothing.
 */
#include "Sollerin/consent/desk/ConsentCard.h"

#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr QColor teal{5, 92, 87};
constexpr QColor ink{13, 46, 56};
constexpr QSizeF cardSize{984, 502};

} // namespace

ConsentCard::ConsentCard(ui::Window* window, Actions actions)
    : window_(window)
    , card_(window->add(ui::panel(ui::color::white, 16), {{}, cardSize}))
{
    using enum ui::Weight;
    card_->setObjectName("consent.card");
    // It lies over other white panels.
    card_->setBorder(ui::color::separator);
    card_->hide();
    title_ = card_->add(new ui::Label({}, ui::font(14, bold), teal), {38, 435, 908, 28});
    headline_ = card_->add(new ui::Label({}, ui::font(28, bold), ink), {38, 353, 908, 74});
    info_ = card_->add(new ui::Label({}, ui::font(18), ink), {38, 215, 908, 132});
    state_ = card_->add(new ui::Label({}, ui::font(16, medium), ink), {38, 104, 908, 104});

    const auto addButton = [this](const QString& title, double x, double width, ui::Action action) {
        auto* button = card_->add(new ui::Button(title, std::move(action)), {x, 33, width, 46});
        button->setFont(ui::font(14, semibold));
        return button;
    };
    // The two titles are set by `render`; the withdraw button has a fixed one and is never hidden.
    main_ = addButton({}, 30, 398, std::move(actions.main));
    main_->setBezelColor(teal);
    alternative_ = addButton({}, 430, 284, std::move(actions.alternative));
    addButton("Stop and withdraw", 722, 229, std::move(actions.withdraw))->setBezelColor(ui::color::red);
}

ConsentCard::~ConsentCard()
{
    // The attention refers to the main button, so it must go before the card and its buttons do.
    attention_.clear();
    delete card_;
}

void ConsentCard::show()
{
    // Leaves 90 above the card: a content height of 800 puts it at 208, with its top at 710. Under
    // a height of 616 the lower margin stays at 24.
    ui::setFrame(card_, {{26, std::max(window_->content()->bounds().height() - 592, 24.0)}, cardSize});
    card_->show();
    card_->raise();
    ui::bringToFront(window_);
}

void ConsentCard::render(const QString& key, const Content& content)
{
    // The key alone decides. Content that changes under an unchanged key is not shown.
    if (std::exchange(displayed_, key) == key)
        return;
    title_->setText(content.title);
    headline_->setText(content.headline);
    info_->setText(content.info);
    state_->setText(content.state);
    main_->setTitle(content.main);
    main_->setHidden(content.main.isEmpty());
    alternative_->setTitle(content.alternative);
    alternative_->setHidden(content.alternative.isEmpty());

    // Clear the old mark first, since the new state may have no main button to point at.
    attention_.clear();
    if (!content.main.isEmpty())
        attention_.show(main_, key);
}

void ConsentCard::remove()
{
    attention_.clear();
    card_->hide();
}

} // namespace sollerin
