/*
 * Shows a small window with a list of open windows and reports the user's choice through one of
 * two callbacks. The constructor builds the controls and fills the list, and "Refresh" fills it
 * again. Sharing, cancelling and closing the window meet in `finish`, which closes the window and
 * reports on a later turn.
 */
#include "Sollerin/realtime/WindowPicker.h"

#include "platform/core/SerialQueue.h"
#include "platform/ui/Kit.h"

namespace sollerin {

std::unique_ptr<WindowPicker> WindowPicker::present(Callbacks callbacks)
{
    auto entries = ForeignWindow::list();
    if (!entries)
        return nullptr;
    return std::unique_ptr<WindowPicker>(new WindowPicker(std::move(callbacks), std::move(*entries)));
}

WindowPicker::WindowPicker(Callbacks callbacks, std::vector<WindowEntry> entries)
    : callbacks_(std::move(callbacks))
    , window_(std::make_unique<ui::Window>("Sollerin™ · Choose a window", QSizeF(500, 214),
                                           ui::WindowStyle{.floating = true}))
{
    window_->add(new ui::Label("Choose one window to share", ui::font(18, ui::Weight::semibold)), {22, 168, 456, 26});
    window_->add(
        new ui::Label("Your AI agent can read this window, and no other, until the session ends or you stop sharing.",
                      ui::font(13), ui::color::secondaryLabel),
        {22, 122, 456, 40});
    // Row 0 holds the prompt, so sharing is enabled from row 1 on.
    choices_ = window_->add(new ui::PopUp({}, [this] { share_->setEnabled(choices_->currentIndex() > 0); }),
                            {22, 80, 456, 30});
    choices_->setAccessibleName("Window to share");

    const auto relist = [this] { list(ForeignWindow::list().value_or(std::vector<WindowEntry>())); };
    window_->add(new ui::Button("Refresh", relist), {22, 20, 100, 34});
    window_->add(new ui::Button("Cancel", [this] { finish(std::nullopt); }), {234, 20, 100, 34})
        ->setKeyEquivalent(Qt::Key_Escape);
    // The prompt shifts the rows by one: row 3 is `entries_[2]`. `list` must therefore keep rows
    // and entries in step.
    share_ = window_->add(new ui::Button("Share window", [this] { finish(entries_.at(choices_->currentIndex() - 1)); }),
                          {342, 20, 136, 34});
    share_->setBezelColor(ui::color::accent);
    window_->willClose = [this] { finish(std::nullopt); };

    // Filling the list has to wait until `share_` exists, because `list` disables that button.
    list(std::move(entries));
    window_->present();
}

WindowPicker::~WindowPicker() = default;

// Nothing is chosen at first, so that no stray key press shares a window.
void WindowPicker::list(std::vector<WindowEntry> entries)
{
    entries_ = std::move(entries);
    choices_->clear();
    choices_->addItem(entries_.empty() ? "No other window is open" : "Select a window…");
    for (const auto& entry : entries_)
        choices_->addItem(entry.application + " · " + entry.title);
    share_->setEnabled(false);
}

void WindowPicker::finish(std::optional<WindowEntry> choice)
{
    // Cleared first, or closing the window here would call `finish` again with no choice.
    window_->willClose = {};
    window_->close();
    // The button's handler can return before the owner hears of the result and perhaps destroys
    // the picker; the guard drops the call if that has already happened. Pinning happens now
    // because the listed window may have gone since, which counts as changed.
    postToMain(lifetime_.guard([this, choice = std::move(choice)] {
        if (const auto window = choice ? ForeignWindow::pin(*choice) : nullptr)
            notify(callbacks_.picked, window);
        else
            notify(callbacks_.refused, choice ? Refusal::changed : Refusal::cancelled);
    }));
}

} // namespace sollerin
