#include "platform/ui/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace sollerin::ui {
namespace {

constexpr auto roleProperty = "accessibleRole";

// Qt asks this of every object that wants an interface, the web engine's items included. Their library is built
// without run-time type information, so the sanitizer's check of dynamic types would take each of them for a corrupt
// object; the widget test below is Qt's own and needs no such information.
__attribute__((no_sanitize("vptr"))) QAccessibleInterface* interfaceWithRole(const QString&, QObject* object)
{
    auto* const view = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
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
