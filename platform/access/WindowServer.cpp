#include "platform/access/WindowServer.h"

#include <QGuiApplication>

#include <algorithm>
#include <span>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace sollerin {
namespace {

constexpr long maxPropertyWords = 1 << 16;

// Xlib hands 32-bit items over as longs.
template <typename Item>
std::vector<Item> property(Display* display, Window window, const char* name)
{
    Atom type = 0;
    int bits = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, maxPropertyWords, False, AnyPropertyType,
                       &type, &bits, &count, &remaining, &data);
    const std::unique_ptr<unsigned char, int (*)(void*)> owner(data, XFree);
    const std::span items(reinterpret_cast<const Item*>(data), bits == (sizeof(Item) == 1 ? 8 : 32) ? count : 0);
    return {items.begin(), items.end()};
}

} // namespace

std::optional<ListedWindow> ListedWindow::of(quintptr window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    XWindowAttributes attributes{};
    if (!display || !XGetWindowAttributes(display, window, &attributes))
        return {};

    const auto lists = [display](Window owner, const char* name, unsigned long value) {
        return std::ranges::count(property<unsigned long>(display, owner, name), value) > 0;
    };
    const auto hasState = [&](const char* state) {
        return lists(window, "_NET_WM_STATE", XInternAtom(display, state, False));
    };
    const auto title = property<char>(display, window, "_NET_WM_NAME");
    return ListedWindow{
        .title = QString::fromUtf8(title.data(), title.size()),
        .onScreen = attributes.map_state == IsViewable,
        .normalLayer =
            !attributes.override_redirect && !hasState("_NET_WM_STATE_ABOVE") && !hasState("_NET_WM_STATE_BELOW"),
        .shareable = lists(attributes.root, "_NET_CLIENT_LIST", window) && lists(window, "_NET_WM_PID", getpid()),
    };
}

} // namespace sollerin
