/*
 * Makes checkable Qt buttons report their state to assistive tools and treat a toggle request as a
 * click. One factory decides by object whether to supply this interface; the class then adds to
 * what Qt's own widget interface answers.
 */
#include "platform/ui/AccessibleToggle.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace sollerin::ui {
namespace {

class AccessibleToggle : public QAccessibleWidget {
public:
    explicit AccessibleToggle(QAbstractButton* button)
        : QAccessibleWidget(button, button->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox)
        , button_(button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto given = QAccessibleWidget::text(kind);
        // Without an explicit accessible name the button's text serves, with Qt's escaping undone:
        // "Cut && paste" is read as "Cut & paste".
        return kind == QAccessible::Name && given.isEmpty() ? button_->text().replace("&&", "&") : given;
    }

    QAccessible::State state() const override
    {
        auto state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button_->isChecked();
        return state;
    }

    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& name) override
    {
        // `click()` emits `clicked`, which runs the button's action; changing the checked state
        // alone would not.
        if (name == toggleAction())
            button_->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button_;
};

} // namespace

void makeTogglesAccessible()
{
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
        auto* const button = qobject_cast<QAbstractButton*>(object);
        // A null result leaves other objects to the remaining factories and Qt's defaults.
        return button && button->isCheckable() ? new AccessibleToggle(button) : nullptr;
    });
}

} // namespace sollerin::ui
