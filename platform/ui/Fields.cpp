/*
 * Wires Qt's editing signals to the fields' callbacks. `QLineEdit` has a signal for user edits
 * alone, while `QPlainTextEdit` reports every change, so `TextView` mutes its callback with a flag
 * during `setText`.
 */
#include "platform/ui/Fields.h"

#include "platform/core/Lifetime.h"

namespace sollerin::ui {

TextField::TextField(const QString& text, const QString& placeholder)
    : QLineEdit(text)
{
    setFont(ui::font(13));
    setPlaceholderText(placeholder);
    connect(this, &QLineEdit::returnPressed, this, [this] { notify(action); });
    connect(this, &QLineEdit::textEdited, this, [this] { notify(changed); });
}

TextView::TextView(const QString& text, const QFont& font)
    : QPlainTextEdit(text)
{
    setFont(font);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!setting_)
            notify(changed);
    });
}

void TextView::setText(const QString& text)
{
    // Putting back the earlier value, not false, keeps an outer `setText` muted if calls nest.
    const bool wasSetting = std::exchange(setting_, true);
    setPlainText(text);
    setting_ = wasSetting;
}

} // namespace sollerin::ui
