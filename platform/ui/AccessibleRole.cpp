#include "platform/ui/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace sollerin::ui {
namespace {

constexpr auto roleProperty = "accessibleRole";

QAccessibleInterface* interfaceWithRole(const QString&, QObject* object)
{
    auto* const view = qobject_cast<QWidget*>(object);
    const auto role = view ? view->property(roleProperty) : QVariant();
    return role.isValid() ? new QAccessibleWidget(view, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QWidget* view, QAccessible::Role role)
{
    QAccessible::installFactory(interfaceWithRole);
    view->setProperty(roleProperty, int(role));
}

} // namespace sollerin::ui
