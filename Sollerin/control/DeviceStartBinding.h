#pragma once

#include "Sollerin/control/DeviceStartPeer.h"

#include <functional>

namespace sollerin {

using ControlHandler = std::function<Reply(const QString& action, const Json& params)>;

// Lets an assistant start devices only in two steps: a review, then a commit from the same process that quotes the
// review's ticket, once and within 90 seconds. Main thread.
class DeviceStartBinding {
public:
    static const QStringList actions;

    // Calls `handle` at most once. Every refusal of its own is "denied".
    Reply dispatch(const QString& action, const Json& params, const std::optional<DeviceStartPeer>& peer, double now,
                   const ControlHandler& handle);

private:
    struct Terms {
        bool listening = false;
        // The review offered a handover to the peer's client.
        bool offered = false;
        bool managed = false;

        bool operator==(const Terms&) const = default;
    };
    struct Pending {
        DeviceStartPeer peer;
        QString ticket;
        double expires = 0;
        Terms terms;
    };

    static std::optional<Terms> termsOf(const Reply& review, const DeviceStartPeer& peer, bool listening);

    Reply review(const QString& action, const Json& params, const DeviceStartPeer& peer, double now,
                 const ControlHandler& handle);
    Reply commit(const QString& action, const Json& params, const DeviceStartPeer& peer, const ControlHandler& handle);

    std::optional<Pending> pending_;
};

} // namespace sollerin
