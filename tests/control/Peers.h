/*
 * Gives the control tests three peers, told apart by process id and session kind, and reads a
 * reply's error as text, empty when there is none.
 */
#pragma once

#include "Sollerin/control/DeviceStartPeer.h"

namespace sollerin {

inline const DeviceStartPeer codexPeer{.pid = 10, .client = "codex", .standard = true};
inline const DeviceStartPeer otherCodexPeer{.pid = 11, .client = "codex", .standard = true};
inline const DeviceStartPeer delegatedPeer{.pid = 12, .client = "codex", .standard = false};

inline QString errorOf(const Reply& reply)
{
    return textAt(reply, "error").value_or(QString());
}

} // namespace sollerin
