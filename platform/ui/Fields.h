#pragma once

#include "platform/ui/Button.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace sollerin::ui {

// One line of editable text. `setEchoMode(QLineEdit::Password)` makes it a secure field.
class TextField : public QLineEdit {
public:
    explicit TextField(const QString& text = {}, const QString& placeholder = {});

    // Runs on Return.
    Action action;
    // Runs after each edit by the user, never for `setText`.
    Action changed;
};

// Scrolling plain text; `setReadOnly(true)` leaves it selectable.
class TextView : public QPlainTextEdit {
public:
    explicit TextView(const QString& text = {}, const QFont& font = ui::font(13));

    // Runs after each edit by the user, never for `setText`.
    Action changed;

    // Also forgets the undo history, so that replaced text cannot be brought back.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }

private:
    bool setting_ = false;
};

} // namespace sollerin::ui
