#pragma once

#include "Sollerin/control/DeviceStartPeer.h"
#include "platform/core/Lifetime.h"

#include <QUuid>

namespace sollerin {

// The protocol by which the paired assistant reads and changes the user's own Zoom microphone: a review whose ticket
// lives 30 seconds, then a commit that has the button pressed once. It never touches Zoom itself. Main thread.
class ZoomSelfMicBinding {
public:
    static const QStringList actions;

    // One observation, or the outcome of one press.
    struct Reading {
        QString state;
        QString reason;
        bool pressed = false;

        bool known() const { return reason == "ready" && isOneOf(state, "muted", "unmuted"); }
        bool muted() const { return state == "muted"; }
        Reply report() const;
    };

    using Check = std::function<bool()>;
    using Completion = std::function<void(Reading)>;
    using Observe = std::function<void(Check stillValid, Completion)>;
    using Apply = std::function<void(bool muted, QUuid ticket, Check stillValid, Completion)>;

    // What the room brings with each request.
    struct Context {
        DeviceStartPeer peer;
        // The client that is chosen in the room.
        QString selected;
        // The room still accepts this kind of change.
        Check current;
        Check withinRequest;
        Observe observe;
        Apply apply;
        // The user's handover allows a change to this state in one step.
        std::function<bool(bool muted)> managed;
    };

    explicit ZoomSelfMicBinding(std::function<double()> clock);

    // Calls `reply` exactly once, now or later.
    void dispatch(const QString& action, const Json& params, const Context& context,
                  const std::function<void(Reply)>& reply);
    // Forgets the pending review and the operation in flight; a read-back that is owed stays owed.
    void revoke();

private:
    using Answer = std::function<void(Reply)>;

    struct Review {
        DeviceStartPeer owner;
        QUuid ticket;
        bool muted = false;
        double expires = 0;
        Check current;
        Apply approve;
        Reply summary;
    };

    void review(const Json& params, const Context& context, const Answer& reply);
    void commit(const Json& params, const Context& context, const Answer& reply);
    void handoff(const Json& params, Context context, const Answer& reply);
    void read(std::optional<bool> target, const Context& context, const Answer& reply);
    Reply takeReading(const Reading& reading, std::optional<bool> target, const Context& context);
    Reply takePress(const Reading& outcome, bool target, bool stillValid);
    // Starts an operation, and gives the check that holds while it may go on.
    Check begin(const Context& context);

    std::function<double()> clock_;
    std::optional<Review> review_;
    std::optional<QUuid> active_;
    // From the moment a press is asked for until a reading confirms the button's state.
    bool needsReadback_ = false;
    Lifetime lifetime_;
};

} // namespace sollerin
