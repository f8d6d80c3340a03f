#pragma once

#include "platform/core/Clock.h"

#include <QByteArray>
#include <optional>
#include <utility>

namespace sollerin {

// Owns one descriptor and closes it.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : descriptor_(descriptor)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(other.release())
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor() { close(); }

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }
    void close();

private:
    int descriptor_ = -1;
};

// False when the descriptor's flags cannot be read or changed.
bool setNonBlocking(int descriptor);
// True also at the end of input or on an error, when a read would not block either.
bool waitUntilReadable(int descriptor, const Deadline& deadline);

// False when the other end is gone; SIGPIPE is never raised. Only a non-blocking descriptor can keep a deadline.
bool writeAll(int descriptor, QByteArrayView bytes, const std::optional<Deadline>& deadline = std::nullopt);

// One read of at most `maxBytes`: empty at the end of input or on an error, none when it would block.
std::optional<QByteArray> readSome(int descriptor, qsizetype maxBytes = 65'536);
// None when the input ends, fails or passes the deadline first.
std::optional<QByteArray> readExactly(int descriptor, qsizetype count,
                                      const std::optional<Deadline>& deadline = std::nullopt);
// None when the input fails, passes the deadline or holds more than `maxBytes`.
std::optional<QByteArray> readToEnd(int descriptor, qsizetype maxBytes,
                                    const std::optional<Deadline>& deadline = std::nullopt);

} // namespace sollerin
