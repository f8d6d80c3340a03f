#pragma once

#include "Sollerin/common/Reply.h"

#include <sys/types.h>

namespace sollerin {

// The framing of the control socket: one JSON request line in, at most one reply line out.

constexpr qsizetype maxControlRequestBytes = 16'384;
constexpr qsizetype maxControlReplyBytes = 65'535;

struct ControlRequest {
    QString action;
    Json params;
    // The one process that wrote all of the line; zero if several did.
    pid_t writer = 0;
};

// False for a key that an object holds twice, for deep nesting and for a comma before a closing bracket. JSON readers
// disagree about these, and a request must mean one thing to all.
bool uniqueKeys(QByteArrayView text);
// The line includes its line feed.
std::optional<ControlRequest> parseControlRequest(const QByteArray& line);
QByteArray controlReplyLine(const Reply& reply);

// Both take a non-blocking connection and give up after two seconds.
std::optional<ControlRequest> readControlRequest(int socket);
void writeControlReply(int socket, const Reply& reply);

// Whether the connecting process is verified before the action is handled. Verification is costly, and the other
// actions are open to any process of the user.
bool needsVerifiedPeer(const ControlRequest& request);

} // namespace sollerin
