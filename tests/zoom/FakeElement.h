/*
 * Turns a nested description in plain data into a tree of accessibility elements, so that searches
 * through a window can be tested without a running program. A test writes Node values, fakeWindow
 * puts them under a standard window, and each element then answers from its own Node without ever
 * failing.
 */
#pragma once

#include "platform/access/Accessible.h"

namespace sollerin {

constexpr pid_t fakeZoomProcess = 42;

struct Node {
    AccessRole role = AccessRole::other;
    QString label;
    QString id;
    QString help;
    bool enabled = true;
    pid_t process = fakeZoomProcess;
    // std::vector accepts the still incomplete Node here, which lets a description nest to any
    // depth.
    std::vector<Node> children;
};

// A fixed tree of elements.
class FakeElement final : public AccessibleElement {
public:
    explicit FakeElement(Node node)
        : node_(std::move(node))
    {
        // Wrapping the children once, here, keeps their identity: isSameAs compares addresses, so
        // repeated calls of children() must hand out the same objects.
        for (const auto& child : node_.children)
            children_.push_back(std::make_shared<FakeElement>(child));
    }

    bool isSameAs(const AccessibleElement& other) const override { return this == &other; }
    Accessed<pid_t> process() const override { return node_.process; }
    Accessed<AccessRole> role() const override { return node_.role; }
    Accessed<AccessState> state() const override { return AccessState{.enabled = node_.enabled}; }
    Accessed<QString> identifier() const override { return node_.id; }
    Accessed<QString> label() const override { return node_.label; }
    Accessed<QString> value() const override { return QString(); }
    Accessed<QString> help() const override { return node_.help; }
    Accessed<Elements> children() const override { return children_; }
    Accessed<Element> window() const override { return nullptr; }
    Accessed<bool> canPress() const override { return node_.role == AccessRole::button; }
    Accessed<void> press() const override { return {}; }
    Accessed<void> select() const override { return {}; }

private:
    Node node_;
    Elements children_;
};

inline Element fakeWindow(std::vector<Node> children = {})
{
    return std::make_shared<FakeElement>(Node{.role = AccessRole::standardWindow, .children = std::move(children)});
}

} // namespace sollerin
