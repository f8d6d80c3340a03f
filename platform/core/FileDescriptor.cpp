/*
 * Closes descriptors exactly once and wraps read, write and poll so that interruptions and partial
 * transfers stay hidden from callers. The waiting readers poll before each read, so a deadline
 * holds for them on blocking descriptors too. `writeAll` writes first and polls only when the
 * descriptor is full.
 */
#include "platform/core/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sollerin {
namespace {

bool waitFor(int descriptor, short events, const std::optional<Deadline>& deadline)
{
    pollfd watched{descriptor, events, 0};
    int ready;
    do {
        // The time left is worked out anew after each interruption, so signals do not stretch the
        // deadline. Without one, -1 waits for good.
        ready = poll(&watched, 1, deadline ? deadline->remainingMilliseconds() : -1);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// The count that was read, 0 at the end of input, or -1 on an error or a passed deadline.
ssize_t readWaiting(int descriptor, char* buffer, qsizetype size, const std::optional<Deadline>& deadline)
{
    // A negative descriptor fails at once; poll would skip it and wait for nothing.
    while (descriptor >= 0 && waitFor(descriptor, POLLIN, deadline)) {
        const ssize_t count = read(descriptor, buffer, static_cast<std::size_t>(size));
        if (count >= 0 || (errno != EINTR && errno != EAGAIN))
            return count;
    }
    return -1;
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // `old` closes the former descriptor on return. Moving an object onto itself is harmless:
    // `release` leaves -1, which goes to `old`, and the descriptor is put back.
    const FileDescriptor old(std::exchange(descriptor_, other.release()));
    return *this;
}

void FileDescriptor::close()
{
    // Released first, so a second `close` or the destructor finds -1 and does nothing.
    if (descriptor_ >= 0)
        ::close(release());
}

bool setNonBlocking(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool waitUntilReadable(int descriptor, const Deadline& deadline)
{
    return waitFor(descriptor, POLLIN, deadline);
}

bool writeAll(int descriptor, QByteArrayView bytes, const std::optional<Deadline>& deadline)
{
    // Set once for the whole process, so that a write to a closed pipe fails with EPIPE instead of
    // ending the process.
    [[maybe_unused]] static const auto ignored = std::signal(SIGPIPE, SIG_IGN);
    while (!bytes.isEmpty()) {
        const ssize_t count = write(descriptor, bytes.data(), static_cast<std::size_t>(bytes.size()));
        if (count >= 0)
            bytes = bytes.sliced(count);
        else if (errno != EINTR && (errno != EAGAIN || !waitFor(descriptor, POLLOUT, deadline)))
            return false;
    }
    return true;
}

std::optional<QByteArray> readSome(int descriptor, qsizetype maxBytes)
{
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    const ssize_t count = TEMP_FAILURE_RETRY(read(descriptor, bytes.data(), static_cast<std::size_t>(maxBytes)));
    if (count < 0 && errno == EAGAIN)
        return std::nullopt;
    // An error gives -1 and so an empty result, just like the end of input.
    bytes.truncate(std::max<ssize_t>(count, 0));
    return bytes;
}

std::optional<QByteArray> readExactly(int descriptor, qsizetype count, const std::optional<Deadline>& deadline)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // A count of 0 returns empty bytes without touching the descriptor.
    for (qsizetype filled = 0; filled < count;) {
        const ssize_t got = readWaiting(descriptor, bytes.data() + filled, count - filled, deadline);
        if (got <= 0)
            return std::nullopt;
        filled += got;
    }
    return bytes;
}

std::optional<QByteArray> readToEnd(int descriptor, qsizetype maxBytes, const std::optional<Deadline>& deadline)
{
    QByteArray bytes;
    char block[65'536];
    while (true) {
        const ssize_t got = readWaiting(descriptor, block, sizeof block, deadline);
        if (got == 0)
            return bytes;
        // Exactly `maxBytes` is still accepted. Beyond that, what was read is dropped rather than
        // cut short.
        if (got < 0 || bytes.size() + got > maxBytes)
            return std::nullopt;
        bytes.append(block, got);
    }
}

} // namespace sollerin
