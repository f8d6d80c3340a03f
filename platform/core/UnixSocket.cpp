/*
 * Opens Unix domain sockets by path and passes packets over them, each with at most one descriptor
 * attached. Binding, listening and connecting share openSocket, which takes the system call to
 * apply as a parameter. Sending and receiving use sendmsg and recvmsg, because descriptors and
 * sender credentials travel as control messages beside the bytes. Ownership of a received
 * descriptor passes to the Packet.
 */
#include "platform/core/UnixSocket.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sollerin {
namespace {

// Makes a non-blocking socket and binds or connects it.
std::expected<FileDescriptor, int> openSocket(const QString& path, SocketKind kind,
                                              int (*attach)(int, const sockaddr*, socklen_t))
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{.sun_family = AF_UNIX};
    // One byte stays free for the closing zero, which the zeroed address already holds. With
    // Linux's 108-byte sun_path, a name of 107 bytes fits and one of 108 is refused.
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return std::unexpected(ENAMETOOLONG);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));

    const int type = kind == SocketKind::stream ? SOCK_STREAM : SOCK_SEQPACKET;
    FileDescriptor descriptor(socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The file that bind makes takes the socket's mode, so it is never open to others.
    if (!descriptor || fchmod(descriptor.get(), 0600) != 0 ||
        attach(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(errno);
    return descriptor;
}

// Walks the control messages that came with one packet and moves what they carry into it.
void readControls(msghdr& message, Packet& packet)
{
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_type == SCM_CREDENTIALS)
            packet.sender = reinterpret_cast<const ucred*>(CMSG_DATA(header))->pid;
        if (header->cmsg_type != SCM_RIGHTS)
            continue;
        // Only the last descriptor is kept; taking each in turn closes the others.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (const int descriptor : std::span(reinterpret_cast<const int*>(CMSG_DATA(header)), count))
            packet.attachment = FileDescriptor(descriptor);
    }
}

} // namespace

std::expected<FileDescriptor, int> bindAt(const QString& path, SocketKind kind)
{
    return openSocket(path, kind, bind);
}

std::expected<FileDescriptor, int> listenAt(const QString& path, SocketKind kind, int backlog)
{
    auto listener = bindAt(path, kind);
    // If listening fails, returning the error also closes the bound socket.
    if (listener && listen(listener->get(), backlog) != 0)
        return std::unexpected(errno);
    return listener;
}

FileDescriptor acceptFrom(int listener)
{
    // On Linux an accepted socket doesn't inherit O_NONBLOCK, so this one blocks although the
    // listener does not.
    return FileDescriptor(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

std::expected<FileDescriptor, int> connectTo(const QString& path, SocketKind kind)
{
    auto connection = openSocket(path, kind, connect);
    // Cleared only once connected, so that connecting fails at once on a full backlog while later
    // reads and writes may wait.
    if (connection)
        fcntl(connection->get(), F_SETFL, fcntl(connection->get(), F_GETFL) & ~O_NONBLOCK);
    return connection;
}

bool sendPacket(int socket, QByteArrayView bytes, int attachment)
{
    iovec data{const_cast<char*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
    msghdr message{.msg_iov = &data, .msg_iovlen = 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Without an attachment the control fields stay null and zero, and only the bytes go out.
    if (attachment >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_len = CMSG_LEN(sizeof(int));
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        std::memcpy(CMSG_DATA(header), &attachment, sizeof(int));
    }
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // process. A partial write also counts as failure.
    return TEMP_FAILURE_RETRY(sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL)) == bytes.size();
}

std::optional<Packet> receivePacket(int socket, qsizetype maxBytes, const Deadline& deadline)
{
    if (!waitUntilReadable(socket, deadline))
        return std::nullopt;

    Packet packet{QByteArray(maxBytes, Qt::Uninitialized)};
    iovec data{packet.bytes.data(), static_cast<std::size_t>(maxBytes)};
    // Room for the sender's credentials and one descriptor together.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int))] = {};
    msghdr message{.msg_iov = &data, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
    const ssize_t count = TEMP_FAILURE_RETRY(recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC));
    // Comes before the size checks, so that a descriptor that arrived with a rejected packet is
    // still owned, and closed with it.
    if (count >= 0)
        readControls(message, packet);
    // Zero bytes mean that the peer closed, so an empty packet is refused as well. MSG_TRUNC marks
    // a packet longer than maxBytes.
    if (count <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
        return std::nullopt;
    packet.bytes.truncate(count);
    return packet;
}

} // namespace sollerin
