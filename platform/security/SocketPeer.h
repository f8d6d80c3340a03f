#pragma once

#include "platform/security/Process.h"

#include <span>

namespace sollerin {

// The process that made a Unix-domain connection, if it is one of the current user's and still runs.
std::optional<ProcessReading> peerOfSocket(int socket);
// Whether the connection was made by the current user at all; cheap enough for the main thread.
bool peerIsCurrentUser(int socket);

// A process can connect, hand the socket to a child and then become a trusted program. Asking for senders on the
// listening socket, and receiving with `receiveWithSender`, shows who really wrote each byte.
bool reportSenders(int socket);

struct Received {
    // As `recv` answers, with `errno` set.
    ssize_t count = -1;
    // Zero when the kernel named nobody.
    pid_t sender = 0;
};
Received receiveWithSender(int socket, std::span<char> buffer);

} // namespace sollerin
