#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/Button.h"

namespace sollerin {

// Loads the host's favourite into the voice and quality sheet. It starts disabled.
class FavoriteButton : public ui::Button {
public:
    FavoriteButton()
        : Button("Use favorite", [this] { loadSettings(); })
    {
        setEnabled(false);
    }

    void loadSettings() { notify(loadFavorite); }

    std::function<void()> loadFavorite;
};

} // namespace sollerin
