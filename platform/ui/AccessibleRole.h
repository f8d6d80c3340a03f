#pragma once

#include <QAccessible>

class QWidget;

namespace sollerin::ui {

// Tells a screen reader what a view that draws itself is. Call it first: naming the view settles its role.
void setAccessibleRole(QWidget* view, QAccessible::Role role);

} // namespace sollerin::ui
