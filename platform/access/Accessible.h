#pragma once

#include <QString>

#include <chrono>
#include <expected>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace sollerin {

enum class AccessError {
    // The desktop offers no accessibility service.
    disabled,
    // The application did not answer in time, has gone or refused.
    failed,
};

template <typename Value>
using Accessed = std::expected<Value, AccessError>;

enum class AccessRole {
    other,
    standardWindow,
    dialog,
    alert,
    popover,
    group,
    splitGroup,
    scrollArea,
    toolbar,
    table,
    outline,
    row,
    cell,
    button,
    menuButton,
    popUpButton,
    staticText,
    videoRender,
};

struct AccessState {
    bool enabled = true;
    bool modal = false;
    bool minimized = false;
};

class AccessibleElement;
using Element = std::shared_ptr<const AccessibleElement>;
using Elements = std::vector<Element>;

// One element of another application's interface. Every question is put to that application afresh and waits only for
// the desktop's messaging time-out, so elements are used on workers. A text that the element lacks is empty.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;

    virtual bool isSameAs(const AccessibleElement& other) const = 0;
    virtual Accessed<pid_t> process() const = 0;

    virtual Accessed<AccessRole> role() const = 0;
    virtual Accessed<AccessState> state() const = 0;
    virtual Accessed<QString> identifier() const = 0;
    // The title of a window, the caption of a control.
    virtual Accessed<QString> label() const = 0;
    // The text that the element holds, where that is not simply its label.
    virtual Accessed<QString> value() const = 0;
    virtual Accessed<QString> help() const = 0;

    // Hidden children are left out. An application's children are its windows.
    virtual Accessed<Elements> children() const = 0;
    virtual Accessed<Element> window() const = 0;

    virtual Accessed<bool> canPress() const = 0;
    virtual Accessed<void> press() const = 0;
    virtual Accessed<void> select() const = 0;
};

// Both are absent, or they stand for the same element.
bool sameElement(const Element& first, const Element& second);

constexpr std::chrono::milliseconds accessMessageTimeout{100};

// The application element of a process on the desktop's accessibility bus (AT-SPI). It fails for a process that has not
// shown its interface there yet.
Accessed<Element> accessibleApplication(pid_t process, std::chrono::milliseconds timeout = accessMessageTimeout);

} // namespace sollerin
