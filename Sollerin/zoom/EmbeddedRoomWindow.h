#pragma once

#include <memory>

namespace sollerin {

// The local meeting rehearsal: one window on a page of our own, which gets no storage, no devices, no network and no
// way to any other page. Main thread.
class EmbeddedRoomWindow {
public:
    static EmbeddedRoomWindow& shared();

    bool isOpen() const { return window_ != nullptr; }
    // Brings an open window to the front. False when the page cannot be served safely.
    bool open();
    void stop();

private:
    class PageWindow;

    EmbeddedRoomWindow();
    ~EmbeddedRoomWindow();

    std::unique_ptr<PageWindow> window_;
};

} // namespace sollerin
