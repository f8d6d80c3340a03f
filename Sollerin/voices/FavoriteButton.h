#pragma once

#include "platform/core/Lifetime.h"

#include <QPushButton>

#include <functional>

namespace sollerin {

// Loads the host's favourite into the voice and quality sheet. It starts disabled.
class FavoriteButton : public QPushButton {
public:
    explicit FavoriteButton(QWidget* parent = nullptr)
        : QPushButton("Use favorite", parent)
    {
        setAccessibleName(text());
        setAutoDefault(false);
        setEnabled(false);
        connect(this, &QPushButton::clicked, [this] { loadSettings(); });
    }

    void loadSettings() { notify(loadFavorite); }

    std::function<void()> loadFavorite;
};

} // namespace sollerin
