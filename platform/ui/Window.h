#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class QMenu;
class QMenuBar;

namespace sollerin::ui {

struct WindowStyle {
    bool titled = true;
    bool closable = true;
    bool miniaturizable = false;
    // Stays above other windows.
    bool floating = false;
    // Never takes the keyboard when it is shown or clicked.
    bool nonActivating = false;
    Origin origin = Origin::lowerLeft;
};

// A window, panel or sheet of a fixed design size. Closing only hides it; its owner deletes it.
class Window : public QWidget {
public:
    Window(const QString& title, QSizeF contentSize, const WindowStyle& style = {});

    // Asked when the user wants to close the window; `close()` from code does not ask.
    std::function<bool()> shouldClose;
    Action willClose;
    // Escape, when no button took it.
    Action cancel;

    View* content() const { return content_; }
    template <class Widget>
    Widget* add(Widget* child, const QRectF& frame)
    {
        return content_->add(child, frame);
    }
    void setContentSize(QSizeF size);
    // Scales the content down when the window is taller than its screen allows.
    void fitToScreen();
    // A bar above the content, made on first use.
    QMenuBar* menuBar();

    void center();
    // Shows the window in front of the others with the keyboard, out of the task bar if need be. The first time it is
    // fitted to the screen and, unless it was moved, centred.
    void present();
    // Closes the window as its close button would.
    void performClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void arrange();
    int menuHeight() const;

    View* content_;
    QMenuBar* menuBar_ = nullptr;
    bool closable_;
};

// Shows a window where it is, out of the task bar and in front of the others.
void bringToFront(QWidget* window);

// Runs `action` once the window system has put the window on screen; at once when it is already there. A window
// manager stacks and focuses a new window only then, so what must stay in front of it is raised from here.
void whenOnScreen(QWidget* window, Action action);

// The button that a press of `key` in `window` would click: the topmost that is shown and enabled.
Button* buttonForKey(const QWidget* window, Qt::Key key);

// Adds an item whose title is shown as it is.
QAction* addMenuItem(QMenu* menu, const QString& title, Action action, const QKeySequence& key = {});

} // namespace sollerin::ui
