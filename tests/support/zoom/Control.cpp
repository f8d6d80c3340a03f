/*
 * Draws plain controls with Qt and describes them to assistive programs through a GObject type of
 * its own. Each control holds one reference to an element that points back at it, and the pointer
 * is cleared when the control goes. The accessible tree is not stored: parents come from Qt's
 * widget tree, and children from a scan of the living controls. Mouse releases, accessible actions
 * and selections all end in `activate`.
 */
#include "tests/support/zoom/Control.h"

#include <QAccessible>
#include <QBoxLayout>

#include <atk-bridge.h>

namespace sollerin {
namespace {

// The accessible object of one control, or, without a control, of the application. The bridge may keep it for longer.
struct Element {
    // GObject needs the parent type's structure first, and the casts between Element and AtkObject
    // rely on it.
    AtkObject base;
    Control* control;
};

// Null until `publishAll`; from then on it is the parent of each window.
AtkObject* application = nullptr;
std::vector<Control*> allControls;

Control* controlOf(gpointer object)
{
    return static_cast<Element*>(object)->control;
}

// The application and elements that have outlived their control have no parent. The cast requires
// that controls are placed only inside other controls.
AtkObject* parentOf(AtkObject* object)
{
    if (!controlOf(object))
        return nullptr;
    const auto* const parent = static_cast<Control*>(controlOf(object)->parentWidget());
    return parent ? parent->accessible() : application;
}

// The order is that of construction, not of adding: a control made first has the lower index even
// if it was added second.
QList<AtkObject*> childrenOf(gpointer object)
{
    QList<AtkObject*> children;
    for (const auto* control : allControls) {
        if (parentOf(control->accessible()) == object)
            children.append(control->accessible());
    }
    return children;
}

gboolean activate(gpointer object)
{
    // The action is copied because running it may destroy the control, and with it the member. A
    // null object, such as a selection index without a child, gives false.
    const auto action = object && controlOf(object) ? controlOf(object)->action : nullptr;
    if (action)
        action();
    return action != nullptr;
}

void describeClass(gpointer type, gpointer)
{
    auto& object = *ATK_OBJECT_CLASS(type);
    object.get_parent = parentOf;
    object.get_n_children = [](AtkObject* self) { return gint(childrenOf(self).size()); };
    // The application's own parent is null, which no control has after `publishAll`, so its index
    // is -1.
    object.get_index_in_parent = [](AtkObject* self) { return gint(childrenOf(parentOf(self)).indexOf(self)); };
    object.ref_child = [](AtkObject* self, gint index) {
        auto* const child = childrenOf(self).value(index);
        // The caller of `ref_child` owns a reference, so one is added. An index out of range gives
        // null.
        return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
    };
    object.ref_state_set = [](AtkObject* self) {
        auto* const states = atk_state_set_new();
        // A control inside a hidden parent is not visible either, so its state set stays empty.
        if (controlOf(self) && controlOf(self)->isVisible()) {
            for (const auto state : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED})
                atk_state_set_add_state(states, state);
        }
        return states;
    };
}

void describeAction(gpointer interface, gpointer)
{
    auto& action = *static_cast<AtkActionIface*>(interface);
    action.get_n_actions = [](AtkAction* self) { return gint(controlOf(self) && controlOf(self)->action); };
    action.get_name = [](AtkAction*, gint) { return "click"; };
    action.do_action = [](AtkAction* self, gint) { return activate(self); };
}

void describeSelection(gpointer interface, gpointer)
{
    // Selecting a child through its parent runs the child's own action, as a click on it would.
    static_cast<AtkSelectionIface*>(interface)->add_selection = [](AtkSelection* self, gint index) {
        return activate(childrenOf(self).value(index));
    };
}

AtkObject* newElement(AtkRole role, Control* control)
{
    // GObject type names are unique in a process, so the type is registered once, at the first
    // element.
    static const GType type = [] {
        const GType made = g_type_register_static_simple(ATK_TYPE_OBJECT, "StandInElement", sizeof(AtkObjectClass),
                                                         describeClass, sizeof(Element), nullptr, GTypeFlags());
        const GInterfaceInfo action{describeAction};
        const GInterfaceInfo selection{describeSelection};
        g_type_add_interface_static(made, ATK_TYPE_ACTION, &action);
        g_type_add_interface_static(made, ATK_TYPE_SELECTION, &selection);
        return made;
    }();
    auto* const element = static_cast<Element*>(g_object_new(type, nullptr));
    element->control = control;
    atk_object_set_role(&element->base, role);
    return &element->base;
}

} // namespace

Control::Control(AtkRole role, const QString& label, std::function<void()> action)
    : action(std::move(action))
    , accessible_(newElement(role, this))
{
    allControls.push_back(this);
    setTextFormat(Qt::PlainText);
    setMargin(6);
    // The parameter has been moved from by now, so the member is asked.
    if (this->action)
        setFrameStyle(QFrame::StyledPanel);
    setLabel(label);
}

Control::~Control()
{
    // The element may live on after the last line here. With its pointer cleared it answers as one
    // without parent, action or visible state.
    std::erase(allControls, this);
    reinterpret_cast<Element*>(accessible_)->control = nullptr;
    g_object_unref(accessible_);
}

void Control::publishAll()
{
    // Qt looks for the bus once, at its first question about accessibility, and is sent nowhere.
    qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/dev/null");
    QAccessible::isActive();
    // Cleared before the ATK bridge starts, or the bridge would be led to the same dead address.
    qunsetenv("AT_SPI_BUS_ADDRESS");

    // The root must exist before the bridge starts and asks for it.
    application = newElement(ATK_ROLE_APPLICATION, nullptr);
    auto& toolkit = *ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    toolkit.get_root = [] { return application; };
    toolkit.get_toolkit_name = [] { return "stand-in"; };
    toolkit.get_toolkit_version = [] { return "1"; };
    atk_bridge_adaptor_init(nullptr, nullptr);
}

Control* Control::add(Control* child)
{
    // The first child turns a label into a container. The drawn text goes, but the accessible name
    // and window title stay.
    if (!layout()) {
        clear();
        setLayout(new QVBoxLayout);
        layout()->setContentsMargins(4, 2, 4, 2);
    }
    layout()->addWidget(child);
    child->show();
    return child;
}

void Control::setLabel(const QString& label)
{
    atk_object_set_name(accessible_, qUtf8Printable(label));
    setWindowTitle(label);
    setText(label);
}

QSize Control::sizeHint() const
{
    // With a layout the children decide the size, since QLabel's own hint covers only its text.
    return layout() ? layout()->sizeHint() : QLabel::sizeHint();
}

void Control::mouseReleaseEvent(QMouseEvent*)
{
    activate(accessible_);
}

} // namespace sollerin
