#pragma once

#include "platform/ui/Window.h"

#include <optional>

// Sheets are modal to one window and never block: timers and sockets run on beneath them.
namespace sollerin::ui {

// The response of a sheet that was ended from code or closed without a choice.
inline constexpr int aborted = -1;
using SheetCompletion = std::function<void(int response)>;

// Attaches `sheet` to `parent`; it is on screen whenever the parent is. The caller keeps ownership. The completion
// runs once, inside `endSheet` and after the sheet is detached; it does not run if either window is deleted first.
void beginSheet(QWidget* parent, QWidget* sheet, SheetCompletion completion = {});
// Does nothing for a window that is not attached.
void endSheet(QWidget* sheet, int response = aborted);
QWidget* attachedSheet(const QWidget* parent);
QWidget* sheetParent(const QWidget* sheet);

// A message with buttons and an optional accessory view. Make it with `new`: it deletes itself after its completion,
// so keep it in a `QPointer` and end it with `endSheet`.
class Alert : public Window {
public:
    explicit Alert(const QString& message, const QString& information = {});

    // The response is the button's index, in the order of adding. The first takes Return; "Cancel" takes Escape.
    Button* addButton(const QString& title);
    Button* button(int index) const { return buttons_.value(index); }
    // Shown under the texts at its frame's size.
    void setAccessory(QWidget* accessory);
    CheckBox* addSuppression(const QString& title);
    QString message() const { return message_; }
    QString information() const { return information_; }

    // Without a parent the alert is a window of its own.
    void begin(QWidget* parent, SheetCompletion completion = {});

private:
    void layOutContent();

    QString message_;
    QString information_;
    QList<Button*> buttons_;
    QWidget* accessory_ = nullptr;
    CheckBox* suppression_ = nullptr;
};

// Lets the user pick one existing file, as a sheet. `filter` is like "PNG (*.png)". The result deletes itself after
// the completion, which gets no path when the pick was cancelled or ended with `endSheet`.
QWidget* chooseFile(QWidget* parent, const QString& message, const QString& filter,
                    std::function<void(std::optional<QString> path)> completion);
// The same for a place to write to, with `name` suggested.
QWidget* chooseDestination(QWidget* parent, const QString& message, const QString& name,
                           std::function<void(std::optional<QString> path)> completion);

} // namespace sollerin::ui
