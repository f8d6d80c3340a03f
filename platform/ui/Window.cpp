/*
 * Runs fixed-size windows that hold one scalable content view under an optional menu bar. Every
 * change of size, scale or menu bar ends in `arrange`, which fits the window round its parts.
 * `present` scales and centres a window on first use and then shows it. Closing and the Return and
 * Escape keys go through the window's callbacks and the buttons found by `buttonForKey`.
 */
#include "platform/ui/Window.h"

#include "platform/core/Lifetime.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace sollerin::ui {
namespace {

// Room for a title bar and a margin, which are not known before the window is shown.
constexpr double decorationHeight = 44;

Qt::WindowFlags flagsFor(const WindowStyle& style)
{
    // `CustomizeWindowHint` turns off the default decorations, leaving just those set below.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    flags.setFlag(style.titled ? Qt::WindowTitleHint : Qt::FramelessWindowHint);
    flags.setFlag(Qt::WindowCloseButtonHint, style.titled && style.closable);
    flags.setFlag(Qt::WindowMinimizeButtonHint, style.miniaturizable);
    flags.setFlag(Qt::WindowStaysOnTopHint, style.floating);
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, style.nonActivating);
    return flags;
}

// Lives on the window's handle, so it goes with the window if that never reaches the screen.
class ExposureWatch : public QObject {
public:
    ExposureWatch(QWindow* window, Action action)
        : QObject(window)
        , action_(std::move(action))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && action_) {
            // The window manager finishes its own handling of the new window first.
            QTimer::singleShot(0, parent(), std::exchange(action_, nullptr));
            // Deletion comes later, and another expose event may arrive before it. The action was
            // moved out above, so it still runs once.
            deleteLater();
        }
        return false;
    }

private:
    Action action_;
};

} // namespace

Window::Window(const QString& title, QSizeF contentSize, const WindowStyle& style)
    : QWidget(nullptr, flagsFor(style))
    , content_(new View(contentSize, style.origin))
    , closable_(style.closable)
{
    applyTheme();
    setWindowTitle(title);
    // Closing the last window does not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating, style.nonActivating);
    content_->setParent(this);
    content_->setFill(color::window);
    arrange();
}

void Window::setContentSize(QSizeF size)
{
    setFrame(content_, {{}, size});
    arrange();
}

void Window::fitToScreen()
{
    const double room = screen()->availableGeometry().height() - menuHeight() - decorationHeight;
    // Takes the unscaled height, so repeated calls do not shrink the content further. With 656
    // points of room, content 820 high gets 0.8; content that fits stays at 1.
    content_->setScale(std::clamp(room / content_->bounds().height(), 0.25, 1.0));
    arrange();
}

QMenuBar* Window::menuBar()
{
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setNativeMenuBar(false);
        arrange();
    }
    return menuBar_;
}

int Window::menuHeight() const
{
    // Not scaled with the content, so the bar keeps its height in a shrunken window.
    return menuBar_ ? 28 : 0;
}

void Window::arrange()
{
    if (menuBar_)
        menuBar_->setGeometry(0, 0, content_->width(), menuHeight());
    content_->move(0, menuHeight());
    // The fixed size keeps the user from resizing, and it must be set anew whenever the content or
    // the menu bar changes.
    setFixedSize(content_->width(), content_->height() + menuHeight());
}

void Window::center()
{
    const auto area = screen()->availableGeometry();
    const auto corner = area.center() - rect().center();
    // Moves up by 22, half the room kept for decorations, but never above or left of the usable
    // screen area.
    move(std::max(area.x(), corner.x()), std::max(area.y(), corner.y() - int(decorationHeight) / 2));
}

void Window::present()
{
    // Any `move` sets this attribute, including the one in `center`. A window shown again, or
    // placed by the caller, keeps its position and scale.
    if (!testAttribute(Qt::WA_Moved)) {
        fitToScreen();
        center();
    }
    bringToFront(this);
}

void whenOnScreen(QWidget* window, Action action)
{
    // Forces Qt to create the native window; until then `windowHandle` can be null.
    window->winId();
    QWindow* handle = window->windowHandle();
    // The action runs inside this call if the window is already on screen, otherwise later from
    // the event loop.
    if (handle->isExposed())
        return action();
    new ExposureWatch(handle, std::move(action));
}

void bringToFront(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        window->activateWindow();
}

void Window::performClose()
{
    // Without a `shouldClose` callback the answer is yes. The question is asked here because
    // `close` called from code is not spontaneous, so `closeEvent` does not ask it again.
    if (closable_ && (!shouldClose || shouldClose()))
        close();
}

void Window::closeEvent(QCloseEvent* event)
{
    // Spontaneous events come from the window system, such as a click on the close button. A
    // `close` from code cannot be refused here.
    if (event->spontaneous() && (!closable_ || (shouldClose && !shouldClose()))) {
        event->ignore();
        return;
    }
    notify(willClose);
}

void Window::keyPressEvent(QKeyEvent* event)
{
    const auto key = event->key() == Qt::Key_Enter ? Qt::Key_Return : Qt::Key(event->key());
    // The keypad modifier is allowed so that the keypad's Enter works. Repeats are left out, so
    // holding a key down does not click again.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier) && !event->isAutoRepeat();
    if (!plain || (key != Qt::Key_Return && key != Qt::Key_Escape))
        return QWidget::keyPressEvent(event);

    // A button that takes Escape comes before the `cancel` callback. Return without a matching
    // button does nothing.
    if (auto* button = buttonForKey(this, key))
        button->click();
    else if (key == Qt::Key_Escape)
        notify(cancel);
}

Button* buttonForKey(const QWidget* window, Qt::Key key)
{
    const auto& children = window->children();
    // Searches depth first from the last child, so of two matching buttons side by side the one on
    // top wins.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        auto* widget = qobject_cast<QWidget*>(*child);
        // Skips everything inside a hidden or disabled widget too. `isHidden` ignores whether the
        // window itself is showing.
        if (!widget || widget->isHidden() || !widget->isEnabled())
            continue;
        auto* button = dynamic_cast<Button*>(widget);
        if (auto* found = button && button->keyEquivalent() == key ? button : buttonForKey(widget, key))
            return found;
    }
    return nullptr;
}

QAction* addMenuItem(QMenu* menu, const QString& title, Action action, const QKeySequence& key)
{
    auto* item = menu->addAction(withoutMnemonic(title));
    item->setShortcut(key);
    // With the item as context, the connection and the stored action go away when the item is
    // deleted.
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { notify(action); });
    return item;
}

} // namespace sollerin::ui
