/*
 * Presents the interface elements of other applications through AT-SPI calls on the accessibility
 * bus. A search among the registry's applications finds the one with a given process id, and its
 * children and their parents are then reached from there. An element is only an address with a
 * time-out: it keeps no answers, so each reading asks again. Errors of a call pass up through TRY,
 * while a missing property or interface often has a milder meaning, such as an empty text.
 */
#include "platform/access/Accessible.h"

#include "platform/access/AccessBus.h"
#include "platform/core/Try.h"

#include <atspi/atspi-constants.h>

#include <QStringList>

#include <optional>

namespace sollerin {
namespace {

constexpr auto accessibleInterface = "org.a11y.atspi.Accessible";
constexpr auto actionInterface = "org.a11y.atspi.Action";
constexpr auto selectionInterface = "org.a11y.atspi.Selection";
constexpr auto textInterface = "org.a11y.atspi.Text";
constexpr auto rootPath = "/org/a11y/atspi/accessible/root";

// Ends the climb to the window when the parents that an application reports form a loop or a very
// long chain.
constexpr int maxAncestors = 32;
// Each action costs a call of its own, so an application that claims thousands can't hold the
// caller for long.
constexpr int maxActions = 16;
// Listing children asks each whether it is hidden; together they may take this many messaging time-outs.
constexpr int childListTimeouts = 4;

const auto failed = std::unexpected(AccessError::failed);

// Several toolkit roles fall together into one of ours, and a role without a case becomes `other`
// instead of an error.
AccessRole roleFor(guint32 role)
{
    switch (role) {
    case ATSPI_ROLE_FRAME:
        return AccessRole::standardWindow;
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FILE_CHOOSER:
        return AccessRole::dialog;
    case ATSPI_ROLE_ALERT:
        return AccessRole::alert;
    case ATSPI_ROLE_POPUP_MENU:
        return AccessRole::popover;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_LAYERED_PANE:
        return AccessRole::group;
    case ATSPI_ROLE_SPLIT_PANE:
        return AccessRole::splitGroup;
    case ATSPI_ROLE_SCROLL_PANE:
        return AccessRole::scrollArea;
    case ATSPI_ROLE_TOOL_BAR:
        return AccessRole::toolbar;
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_LIST:
        return AccessRole::table;
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
        return AccessRole::outline;
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
        return AccessRole::row;
    case ATSPI_ROLE_TABLE_CELL:
        return AccessRole::cell;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return AccessRole::button;
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return AccessRole::menuButton;
    case ATSPI_ROLE_COMBO_BOX:
        return AccessRole::popUpButton;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return AccessRole::staticText;
    case ATSPI_ROLE_VIDEO:
    case ATSPI_ROLE_ANIMATION:
        return AccessRole::videoRender;
    default:
        return AccessRole::other;
    }
}

class BusElement final : public AccessibleElement {
public:
    BusElement(std::shared_ptr<AccessBus> bus, BusObject object, std::chrono::milliseconds timeout)
        : bus_(std::move(bus))
        , object_(std::move(object))
        , timeout_(timeout)
    {
    }

    // The connection is compared too, so an element found before a reconnection never equals one
    // found after it, even with the same owner and path.
    bool isSameAs(const AccessibleElement& other) const override
    {
        const auto* const element = dynamic_cast<const BusElement*>(&other);
        return element && element->bus_ == bus_ && element->object_ == object_;
    }

    Accessed<pid_t> process() const override { return bus_->processOf(object_.owner, timeout_); }

    Accessed<AccessRole> role() const override
    {
        return roleFor(g_variant_get_uint32(TRY(ask(accessibleInterface, "GetRole", "(u)")).get()));
    }

    Accessed<AccessState> state() const override
    {
        const auto states = TRY(stateBits());
        return AccessState{.enabled = has(states, ATSPI_STATE_ENABLED),
                           .modal = has(states, ATSPI_STATE_MODAL),
                           .minimized = has(states, ATSPI_STATE_ICONIFIED)};
    }

    // From window.form.save this keeps save; a text without dots stays whole, and a missing
    // property gives an empty one.
    Accessed<QString> identifier() const override
    {
        // Newer versions of Qt give the dotted path of object names that leads to the element.
        return TRY(textProperty("AccessibleId")).section('.', -1);
    }

    Accessed<QString> label() const override { return textProperty("Name"); }

    // An element without the text interface has an empty value, not an error. The same goes for a
    // text that only repeats the label, so a caller doesn't get one string twice. The range from 0
    // to -1 asks for the whole text.
    Accessed<QString> value() const override
    {
        if (!TRY(implements(textInterface)))
            return QString();
        const auto text = TRY(ask(textInterface, "GetText", "(s)", g_variant_new("(ii)", 0, -1))).text();
        return text == TRY(label()) ? QString() : text;
    }

    // Toolkits put a control's tool tip into what AT-SPI calls its description.
    Accessed<QString> help() const override { return textProperty("Description"); }

    Accessed<Elements> children() const override
    {
        // With a time-out of 250 ms the list may take one second. The time is checked before each
        // child, so the last question can still run over by its own time-out.
        const auto deadline = std::chrono::steady_clock::now() + childListTimeouts * timeout_;
        Elements shown;
        for (auto& child : TRY(allChildren())) {
            if (std::chrono::steady_clock::now() > deadline)
                return failed;
            // The list is complete or fails: one child that doesn't give its states fails the
            // whole. VISIBLE, unlike SHOWING, says nothing of the ancestors, so children of a
            // hidden parent are still listed.
            if (has(TRY(child.stateBits()), ATSPI_STATE_VISIBLE))
                shown.push_back(std::make_shared<BusElement>(std::move(child)));
        }
        return shown;
    }

    Accessed<Element> window() const override
    {
        // Climbs until the parent is the application's root and returns the element just below it.
        // A window therefore returns itself at the first step.
        auto element = *this;
        for (int step = 0; step < maxAncestors; ++step) {
            auto parent = TRY(element.parent());
            if (parent.object_.path == rootPath)
                return std::make_shared<BusElement>(std::move(element));
            element = std::move(parent);
        }
        return failed;
    }

    // A missing action is a plain false here, whereas press() fails for the same reason.
    Accessed<bool> canPress() const override { return TRY(actionNamed(pressActions())).has_value(); }

    Accessed<void> press() const override { return perform(pressActions()); }

    Accessed<void> select() const override
    {
        const auto container = TRY(parent());
        // Qt 6.4 has no selection interface; its rows offer an action instead.
        if (!TRY(container.implements(selectionInterface)))
            return perform({"select", "toggle", "press"});
        // SelectChild is a call on the container and counts among its children, so the element
        // first has to ask for its own place.
        const auto index = g_variant_get_int32(TRY(ask(accessibleInterface, "GetIndexInParent", "(i)")).get());
        return container.command(selectionInterface, "SelectChild", index);
    }

    // Includes hidden children and costs a single call, since only references are read. Window
    // lists and the search for an application start from here.
    Accessed<std::vector<BusElement>> allChildren() const
    {
        const auto references = TRY(ask(accessibleInterface, "GetChildren", "(a(so))"));
        std::vector<BusElement> elements;
        for (size_t index = 0; index < references.size(); ++index)
            elements.emplace_back(bus_, BusObject::from(references[index]), timeout_);
        return elements;
    }

private:
    static QStringList pressActions() { return {"press", "click", "activate"}; }
    // A state is the number of a bit, which must be below 64.
    static bool has(quint64 states, AtspiStateType state) { return (states >> state) & 1; }

    // The one value that a method answers with.
    Accessed<BusValue> ask(const char* interface, const char* method, const char* type,
                           GVariant* arguments = nullptr) const
    {
        // An unsupported method and a broken call become the same error here; property() is the
        // one that keeps them apart. Answers are tuples, so `type` needs its brackets, and the
        // first member is what callers get.
        const auto answer = bus_->call(object_, interface, method, arguments, type, timeout_);
        if (!answer)
            return failed;
        return (*answer)[0];
    }

    Accessed<void> command(const char* interface, const char* method, int index) const
    {
        // The application answers whether it did as told; a false is treated like a failed call.
        if (!g_variant_get_boolean(TRY(ask(interface, method, "(b)", g_variant_new("(i)", index))).get()))
            return failed;
        return {};
    }

    // Nothing when the element lacks the property, or has it with another type.
    Accessed<std::optional<BusValue>> property(const char* interface, const char* name, const char* type) const
    {
        const auto answer = bus_->call(object_, "org.freedesktop.DBus.Properties", "Get",
                                       g_variant_new("(ss)", interface, name), "(v)", timeout_);
        if (!answer && answer.error() == AccessBus::Failure::failed)
            return failed;
        // Get wraps its result twice: the first index opens the tuple, the second the variant
        // inside, whose type is known only now.
        if (!answer || !g_variant_is_of_type((*answer)[0][0].get(), G_VARIANT_TYPE(type)))
            return std::nullopt;
        return (*answer)[0][0];
    }

    Accessed<QString> textProperty(const char* name) const
    {
        const auto text = TRY(property(accessibleInterface, name, "s"));
        return text ? text->text() : QString();
    }

    // An element that lacks the property fails here, as neither climbing nor selecting can go on
    // without a parent.
    Accessed<BusElement> parent() const
    {
        const auto reference = TRY(property(accessibleInterface, "Parent", "(so)"));
        if (!reference)
            return failed;
        return BusElement(bus_, BusObject::from(*reference), timeout_);
    }

    Accessed<quint64> stateBits() const
    {
        const auto words = TRY(ask(accessibleInterface, "GetState", "(au)"));
        // The states come as exactly two words of 32 bits, the low one first; bit 3 of the second
        // word is state 35.
        if (words.size() != 2)
            return failed;
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        return g_variant_get_uint32(words[0].get()) | quint64(g_variant_get_uint32(words[1].get())) << 32;
    }

    Accessed<bool> implements(const char* interface) const
    {
        const auto names = TRY(ask(accessibleInterface, "GetInterfaces", "(as)"));
        for (size_t index = 0; index < names.size(); ++index) {
            if (names[index].bytes() == interface)
                return true;
        }
        return false;
    }

    Accessed<std::optional<int>> actionNamed(const QStringList& names) const
    {
        // Without the action interface the count stays empty, the loop doesn't run and the answer
        // is nothing, which isn't an error.
        const auto count =
            TRY(implements(actionInterface)) ? TRY(property(actionInterface, "NActions", "i")) : std::nullopt;
        for (int index = 0; count && index < std::min(g_variant_get_int32(count->get()), maxActions); ++index) {
            // The element's own order decides, not that of `names`: if it offers press and then
            // select, a search for select or press gives index 0. Names are compared in lower
            // case, so Press matches as well.
            if (names.contains(
                    TRY(ask(actionInterface, "GetName", "(s)", g_variant_new("(i)", index))).text().toLower()))
                return index;
        }
        return std::nullopt;
    }

    Accessed<void> perform(const QStringList& names) const
    {
        // The index is looked up again for each action, as DoAction takes a number and not a name.
        const auto index = TRY(actionNamed(names));
        if (!index)
            return failed;
        return command(actionInterface, "DoAction", *index);
    }

    // Each element shares the connection, so the connection lives at least as long as the element.
    std::shared_ptr<AccessBus> bus_;
    BusObject object_;
    // Applies to a single call, not to a whole method: looking up an action can take 18 of them,
    // for the interfaces, the count and 16 names.
    std::chrono::milliseconds timeout_;
};

} // namespace

// Two null elements are the same; a null and a real one are not.
bool sameElement(const Element& first, const Element& second)
{
    return first && second ? first->isSameAs(*second) : first == second;
}

Accessed<Element> accessibleApplication(pid_t process, std::chrono::milliseconds timeout)
{
    // No connection means that accessibility is off, which callers can tell from `failed`, the
    // result when no application has this process id.
    const auto bus = AccessBus::shared();
    if (!bus)
        return std::unexpected(AccessError::disabled);

    for (auto& application : TRY(BusElement(bus, {"org.a11y.atspi.Registry", rootPath}, timeout).allChildren())) {
        // The bus itself is asked for the process id, not the application, so a hung application
        // doesn't hold up the search. A lookup that fails compares as unequal and is passed over.
        if (application.process() == process)
            return std::make_shared<BusElement>(std::move(application));
    }
    return failed;
}

} // namespace sollerin
