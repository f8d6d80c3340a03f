#pragma once

#include "platform/ui/Kit.h"

// Works windows of the test's own process as a user would: only what is shown counts.
namespace sollerin {

template <typename Control>
Control* shownControl(const QWidget* parent, const QString& accessibleName)
{
    for (Control* control : parent->findChildren<Control*>()) {
        if (control->isVisible() && control->accessibleName() == accessibleName)
            return control;
    }
    return nullptr;
}

// False when there is no such button or it is disabled.
inline bool pressButton(const QWidget* parent, const QString& title)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->isEnabled() && button->text() == ui::withoutMnemonic(title)) {
            button->click();
            return true;
        }
    }
    return false;
}

inline bool showsText(const QWidget* parent, const QString& words)
{
    return std::ranges::any_of(parent->findChildren<QLabel*>(), [&](const QLabel* label) {
        return label->isVisible() && label->text().contains(words);
    });
}

} // namespace sollerin
