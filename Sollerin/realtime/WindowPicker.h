#pragma once

#include "platform/core/Lifetime.h"
#include "platform/screen/ForeignWindow.h"
#include "platform/ui/Forward.h"

#include <functional>

namespace sollerin {

// Lets the user pick one window of another application. Only the user sees the list. Main thread.
class WindowPicker {
public:
    enum class Refusal {
        cancelled,
        // The picked window is no longer the one that was listed.
        changed,
    };

    struct Callbacks {
        std::function<void(std::shared_ptr<ForeignWindow>)> picked;
        std::function<void(Refusal)> refused;
    };

    // Null where windows cannot be listed. One of the callbacks is called once, on a later turn of the run loop, unless
    // the picker is destroyed first.
    static std::unique_ptr<WindowPicker> present(Callbacks callbacks);
    ~WindowPicker();

private:
    WindowPicker(Callbacks callbacks, std::vector<WindowEntry> entries);
    void list(std::vector<WindowEntry> entries);
    void finish(std::optional<WindowEntry> choice);

    Callbacks callbacks_;
    std::vector<WindowEntry> entries_;
    std::unique_ptr<ui::Window> window_;
    ui::PopUp* choices_ = nullptr;
    ui::Button* share_ = nullptr;
    Lifetime lifetime_;
};

} // namespace sollerin
