#include "platform/security/SocketPeer.h"

#include "platform/core/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sollerin {
namespace {

// SO_PEERPIDFD, which the headers of Debian 12 do not name yet.
constexpr int peerPidfdOption = 77;

std::optional<ucred> credentialsOf(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != getuid())
        return std::nullopt;
    return credentials;
}

// Whether the very process that connected has ended, so that its id may be another's by now. Old kernels cannot tell.
bool connectorHasEnded(int socket)
{
    int descriptor = -1;
    socklen_t size = sizeof descriptor;
    if (getsockopt(socket, SOL_SOCKET, peerPidfdOption, &descriptor, &size) != 0)
        return errno != ENOPROTOOPT;

    const FileDescriptor process(descriptor);
    pollfd ended{process.get(), POLLIN, 0};
    return poll(&ended, 1, 0) != 0;
}

} // namespace

std::optional<ProcessReading> peerOfSocket(int socket)
{
    const auto credentials = credentialsOf(socket);
    auto reading = credentials ? ProcessReading::of(credentials->pid) : std::nullopt;
    if (!reading || connectorHasEnded(socket))
        return std::nullopt;
    return reading;
}

bool peerIsCurrentUser(int socket)
{
    return credentialsOf(socket).has_value();
}

bool reportSenders(int socket)
{
    const int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

Received receiveWithSender(int socket, std::span<char> buffer)
{
    // Room for the credentials alone, so the kernel drops any descriptors that were sent along.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec data{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    Received received{.count = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)};
    const auto* const header = received.count > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
        ucred sender{};
        std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
        received.sender = sender.pid;
    }
    return received;
}

} // namespace sollerin
