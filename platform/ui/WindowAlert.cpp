/*
 * Asks the X11 window manager to mark a window as wanting attention, and takes the mark back.
 * `request` records the window under a new token, sends the mark and starts a timer that calls
 * `cancel`, so a timeout and an early withdrawal take the same path. The map of outstanding
 * requests is shared, unlocked state that decides when a mark may go.
 */
#include "platform/ui/WindowAlert.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sollerin::windowAlert {
namespace {

// A window destroyed meanwhile leaves a null pointer here until its token is cancelled.
std::map<int, QPointer<QWindow>> outstanding;
int lastToken = 0;

Display* display()
{
    // Null on a platform other than X11, which makes `request` answer 0.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

bool isViewable(Display* display, QWindow* window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window->winId(), &attributes) && attributes.map_state == IsViewable;
}

// The window manager unmaps a minimised window but keeps managing it, and says so in its WM_STATE.
bool isIconic(Display* display, QWindow* window)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Xlib hands 32-bit items over as an array of long, hence the cast below. Without the property
    // the type stays None, so the data is not read.
    const bool read = XGetWindowProperty(display, window->winId(), wmState, 0, 1, False, wmState, &type, &format,
                                         &count, &remaining, &data) == Success;
    const bool iconic =
        read && type == wmState && format == 32 && count == 1 && reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data)
        XFree(data);
    return iconic;
}

// A managed window's state, shown or minimised, belongs to the window manager, which changes it when asked through the
// root window.
void mark(Display* display, QWindow* window, bool wanted)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->winId();
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // In this message 1 adds the state named in the next field and 0 removes it.
    event.xclient.data.l[0] = wanted ? 1 : 0;
    event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    // The request comes from an ordinary application.
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace

int request(const QWidget* widget, std::chrono::milliseconds lasting)
{
    QWindow* window = widget && widget->window() ? widget->window()->windowHandle() : nullptr;
    Display* const x11 = display();
    if (!window || !x11 || !(isViewable(x11, window) || isIconic(x11, window)))
        return 0;

    const int token = ++lastToken;
    outstanding.emplace(token, window);
    mark(x11, window, true);
    QTimer::singleShot(lasting, QCoreApplication::instance(), [token] { cancel(token); });
    return token;
}

void cancel(int token)
{
    const auto found = outstanding.find(token);
    if (found == outstanding.end())
        return;
    const QPointer<QWindow> window = found->second;
    outstanding.erase(found);
    // Looked up after the erase, so that this request does not count itself. With tokens 1 and 2
    // on one window, cancelling 1 sends nothing and cancelling 2 clears the mark.
    const bool stillWanted =
        std::ranges::any_of(outstanding, [&](const auto& entry) { return entry.second == window; });
    if (window && !stillWanted && display())
        mark(display(), window, false);
}

} // namespace sollerin::windowAlert
