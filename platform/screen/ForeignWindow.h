#pragma once

#include <QImage>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace sollerin {

class DisplayConnection;

// A window that another running program has on screen.
struct WindowEntry {
    std::uint32_t window = 0;
    pid_t process = 0;
    QString application;
    QString title;
};

// One such window under X11, pinned by its id and its process. While this object lives the display server keeps the
// window's own pixels apart, so a picture never shows what lies on top of it. Usable from any thread.
class ForeignWindow {
public:
    enum class Error {
        // The window is closed or hidden, or its program has quit.
        changed,
        failed,
    };

    // None without an X11 display that can composite.
    static std::optional<std::vector<WindowEntry>> list();
    static std::shared_ptr<ForeignWindow> pin(const WindowEntry& entry);

    ForeignWindow(std::unique_ptr<DisplayConnection> display, WindowEntry entry);
    ~ForeignWindow();

    std::expected<QImage, Error> capture();

private:
    bool isUnchanged() const;

    const std::unique_ptr<DisplayConnection> display_;
    const WindowEntry entry_;
};

} // namespace sollerin
