#pragma once

#include "Sollerin/control/DeviceStartPeer.h"

namespace sollerin {

// One request of the control socket, as the room's dispatcher sees it.
struct ControlCall {
    QString action;
    Json params;
    // Absent unless the action needs a verified peer and the process passed verification.
    std::optional<DeviceStartPeer> peer;

    template <typename... Names>
    bool is(Names... names) const
    {
        return isOneOf(action, names...);
    }
    // The word in the parameter "action", by which some actions choose what to do.
    std::optional<QString> verb() const { return textAt(params, "action"); }

    // A slot of the room is empty, or names this request's peer.
    bool mayUse(const std::optional<DeviceStartPeer>& slot) const { return !slot || slot == peer; }
    bool holds(const std::optional<DeviceStartPeer>& slot) const { return slot && slot == peer; }
};

} // namespace sollerin
