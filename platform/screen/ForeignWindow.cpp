/*
 * Finds the windows that other programs have on screen under X11 and takes pictures of one of
 * them. Each user of the display gets its own XCB connection: `list` drops it on return, while
 * `pin` hands it to the ForeignWindow it makes, because the server ends a composite redirection
 * when the client that asked for it disconnects. `capture` relies on that redirection to name the
 * window's pixmap and read it. A window counts as the same one only while its id still leads to
 * the same process, which is checked in `pin` and both before and after the pixels are read.
 */
#include "platform/screen/ForeignWindow.h"

#include <QFileInfo>

#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace sollerin {
namespace {

// Property lengths are requested in 32-bit units, so this is 16,384 bytes. Anything beyond that is
// cut off, and a list of windows ends after 4,096 ids.
constexpr std::uint32_t maxPropertyWords = 4'096;

// XCB allocates its replies with malloc and leaves them to the caller. A null reply becomes an
// empty pointer, for which free is not called.
template <typename Answer>
auto owned(Answer* answer)
{
    return std::unique_ptr<Answer, decltype(&std::free)>(answer, std::free);
}

} // namespace

// A connection of our own. With XCB a request that fails is only an empty answer, and not a process-wide error.
class DisplayConnection {
public:
    static std::unique_ptr<DisplayConnection> open()
    {
        auto display = std::make_unique<DisplayConnection>();
        auto* link = display->link();
        // xcb_connect returns an object even when it fails, so the error state has to be asked
        // for.
        if (xcb_connection_has_error(link))
            return nullptr;
        // Composite wants to hear the client's version before other requests, and 0.2 is the
        // version that introduced named window pixmaps. A missing reply counts as no compositing.
        const auto* composite = xcb_get_extension_data(link, &xcb_composite_id);
        if (!composite || !composite->present ||
            !owned(xcb_composite_query_version_reply(link, xcb_composite_query_version(link, 0, 2), nullptr)))
            return nullptr;
        return display;
    }

    xcb_connection_t* link() const { return link_.get(); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(link())).data->root; }
    // Waits for the server to handle the request, and no error means success. It needs the cookie
    // of a `_checked` request, since the errors of others go to the event queue.
    bool succeeds(xcb_void_cookie_t request) const { return !owned(xcb_request_check(link(), request)); }

    QByteArray property(xcb_window_t window, std::string_view name) const
    {
        // The `true` asks only for an atom that already exists. If nobody has made the name, no
        // window can have the property.
        const auto atom =
            owned(xcb_intern_atom_reply(link(), xcb_intern_atom(link(), true, name.size(), name.data()), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            return {};
        const auto request = xcb_get_property(link(), false, window, atom->atom, XCB_ATOM_ANY, 0, maxPropertyWords);
        const auto value = owned(xcb_get_property_reply(link(), request, nullptr));
        if (!value)
            return {};
        // Copies the bytes out before the reply is freed. A property that the window lacks has
        // length 0 and gives an empty array.
        return {static_cast<const char*>(xcb_get_property_value(value.get())),
                xcb_get_property_value_length(value.get())};
    }

    // XCB packs 32-bit items without gaps, so the bytes can be read as they are. A remainder is
    // dropped: 10 bytes give 2 numbers.
    std::vector<std::uint32_t> numbers(xcb_window_t window, std::string_view name) const
    {
        const QByteArray bytes = property(window, name);
        const auto* first = reinterpret_cast<const std::uint32_t*>(bytes.constData());
        return {first, first + bytes.size() / sizeof(std::uint32_t)};
    }

    // The running program, other than this one, that has the window on screen.
    std::optional<pid_t> foreignOwner(xcb_window_t window) const
    {
        const auto attributes =
            owned(xcb_get_window_attributes_reply(link(), xcb_get_window_attributes(link(), window), nullptr));
        const auto owner = numbers(window, "_NET_WM_PID");
        // Zero stands for no usable owner. A value too large for pid_t turns negative and is
        // refused below as well.
        const pid_t process = owner.size() == 1 ? pid_t(owner.front()) : 0;
        // Viewable means that the window and all its ancestors are mapped, so a minimized window
        // normally drops out here. The property is just a number, so /proc has to confirm that
        // such a process exists now.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || process <= 0 || process == getpid() ||
            !QFileInfo::exists("/proc/" + QString::number(process)))
            return std::nullopt;
        return process;
    }

    std::optional<QImage> picture(xcb_pixmap_t pixmap) const
    {
        const auto shape = owned(xcb_get_geometry_reply(link(), xcb_get_geometry(link(), pixmap), nullptr));
        // The length check and the image view below both assume four bytes for each pixel, which
        // other depths may not use.
        if (!shape || (shape->depth != 24 && shape->depth != 32))
            return std::nullopt;
        const auto request =
            xcb_get_image(link(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, shape->width, shape->height, ~0U);
        const auto pixels = owned(xcb_get_image_reply(link(), request, nullptr));
        // QImage will read four bytes for each pixel of the stated size, so the reply must hold
        // exactly that: 800 by 600 needs 1,920,000 bytes. The first factor makes the product 64
        // bits wide.
        if (!pixels || xcb_get_image_data_length(pixels.get()) != qsizetype(4) * shape->width * shape->height)
            return std::nullopt;
        // The fourth byte is padding, of any value.
        const QImage view(xcb_get_image_data(pixels.get()), shape->width, shape->height, QImage::Format_RGB32);
        // The view only borrows the reply's memory. Converting to another format makes a copy that
        // outlives it, and drops the padding byte.
        return view.convertToFormat(QImage::Format_RGB888);
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> link_{xcb_connect(nullptr, nullptr), xcb_disconnect};
};

std::optional<std::vector<WindowEntry>> ForeignWindow::list()
{
    const auto display = DisplayConnection::open();
    if (!display)
        return std::nullopt;
    std::vector<WindowEntry> entries;
    // The window manager keeps this property on the root window. Without it the answer is an empty
    // list, not none.
    for (const xcb_window_t window : display->numbers(display->root(), "_NET_CLIENT_LIST")) {
        const auto process = display->foreignOwner(window);
        if (!process)
            continue;
        // The newer property holds UTF-8. Programs that set only the old one have it read as
        // Latin-1.
        QString title = QString::fromUtf8(display->property(window, "_NET_WM_NAME"));
        if (title.isEmpty())
            title = QString::fromLatin1(display->property(window, "WM_NAME"));
        // WM_CLASS holds two strings, each ended by a zero byte: "term\0Terminal\0" splits into
        // "term", "Terminal" and an empty part, and the second is taken. With fewer parts the name
        // is empty.
        const QString application = QString::fromUtf8(display->property(window, "WM_CLASS").split('\0').value(1));
        entries.push_back({window, *process, application.simplified(), title.simplified()});
    }
    return entries;
}

std::shared_ptr<ForeignWindow> ForeignWindow::pin(const WindowEntry& entry)
{
    auto display = DisplayConnection::open();
    // An empty owner differs from every process, so a window that was closed, hidden or passed to
    // another process since it was listed is refused. Automatic redirection leaves the server
    // painting the window on screen as before.
    if (!display || display->foreignOwner(entry.window) != entry.process ||
        !display->succeeds(
            xcb_composite_redirect_window_checked(display->link(), entry.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)))
        return nullptr;
    // The new pixels start as a copy of the screen, which may show another window. This has them all drawn afresh.
    display->succeeds(xcb_clear_area_checked(display->link(), true, entry.window, 0, 0, 0, 0));
    return std::make_shared<ForeignWindow>(std::move(display), entry);
}

ForeignWindow::ForeignWindow(std::unique_ptr<DisplayConnection> display, WindowEntry entry)
    : display_(std::move(display))
    , entry_(std::move(entry))
{
}

// Defined here because the header only declares DisplayConnection, and the pointer's deleter needs
// the whole type.
ForeignWindow::~ForeignWindow() = default;

bool ForeignWindow::isUnchanged() const
{
    return display_->foreignOwner(entry_.window) == entry_.process;
}

// Names the pixmap anew for each picture, because the window gets another one when it is resized
// or mapped again.
std::expected<QImage, ForeignWindow::Error> ForeignWindow::capture()
{
    auto* link = display_->link();
    const xcb_pixmap_t pixmap = xcb_generate_id(link);
    if (!isUnchanged() || !display_->succeeds(xcb_composite_name_window_pixmap_checked(link, entry_.window, pixmap)))
        return std::unexpected(Error::changed);
    const auto picture = display_->picture(pixmap);
    // Gives up our name for the pixels, whether or not they could be read. The picture is already
    // a copy.
    xcb_free_pixmap(link, pixmap);
    // The window may have closed or changed hands during the read, and then the picture is
    // dropped. This comes before the check for a failed read, so that such a failure is reported
    // as a change.
    if (!isUnchanged())
        return std::unexpected(Error::changed);
    if (!picture)
        return std::unexpected(Error::failed);
    return *picture;
}

} // namespace sollerin
