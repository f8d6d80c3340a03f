#pragma once

#include "platform/core/FileDescriptor.h"

#include <QString>
#include <expected>
#include <sys/types.h>

// Local sockets. Every descriptor is closed on exec, and errors are errno values.
namespace sollerin {

enum class SocketKind {
    stream,
    // Keeps the boundaries between messages.
    packets,
};

// A non-blocking listener with mode 0600. A file that is in the way is an error: only the caller knows if it is stale.
std::expected<FileDescriptor, int> listenAt(const QString& path, SocketKind kind, int backlog = 8);
// The same socket before it listens, for a caller that checks the file first.
std::expected<FileDescriptor, int> bindAt(const QString& path, SocketKind kind);
// A blocking connection, or an invalid descriptor when none is waiting.
FileDescriptor acceptFrom(int listener);
// A blocking connection. Connecting itself never waits: a full backlog is an error.
std::expected<FileDescriptor, int> connectTo(const QString& path, SocketKind kind);

struct Packet {
    QByteArray bytes;
    FileDescriptor attachment;
    // The process that wrote it, on a socket that reports senders; otherwise 0.
    pid_t sender = 0;
};

// Never blocks: false when the peer is gone or is not keeping up.
bool sendPacket(int socket, QByteArrayView bytes, int attachment = -1);
// None when the peer is gone, nothing came before the deadline, or the packet is over the limit.
std::optional<Packet> receivePacket(int socket, qsizetype maxBytes, const Deadline& deadline);

} // namespace sollerin
