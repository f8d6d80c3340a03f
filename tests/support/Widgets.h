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
    auto* button = shownControl<QAbstractButton>(parent, title);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

inline bool showsText(const QWidget* parent, const QString& words)
{
    return std::ranges::any_of(parent->findChildren<QLabel*>(),
                               [&](const QLabel* label) { return label->isVisible() && label->text().contains(words); });
}

} // namespace sollerin
