/*
 * Builds an Edit menu whose items act on the line edit or plain text edit that has the focus when
 * the item is chosen, and do nothing for other widgets.
 */
#include "Sollerin/realtime_audio/LiveEditing.h"

#include "platform/ui/Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>

namespace sollerin {

void LiveEditing::install(QMenuBar* mainMenu)
{
    QMenu* const menu = mainMenu->addMenu("Edit");
    // The edit is a generic lambda because the two text classes share no base that offers these
    // operations. Copy and Select All also work on read-only text, which Cut and Paste leave
    // alone.
    const auto add = [&](const QString& title, QKeySequence::StandardKey key, auto edit) {
        const auto action = [edit] {
            if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                edit(*field);
            else if (auto* view = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()))
                edit(*view);
        };
        ui::addMenuItem(menu, title, action, key);
    };
    add("Cut", QKeySequence::Cut, [](auto& text) {
        if (!text.isReadOnly())
            text.cut();
    });
    add("Copy", QKeySequence::Copy, [](auto& text) { text.copy(); });
    add("Paste", QKeySequence::Paste, [](auto& text) {
        if (!text.isReadOnly())
            text.paste();
    });
    add("Select All", QKeySequence::SelectAll, [](auto& text) { text.selectAll(); });
}

} // namespace sollerin
