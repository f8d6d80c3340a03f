#pragma once

#include "platform/core/FileDescriptor.h"
#include "platform/core/Lifetime.h"
#include "platform/core/LineBuffer.h"

#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

// The main run loop's ends of a pipe or socket. None of them ever blocks, and each may be destroyed from its own
// callback.
namespace sollerin {

// Calls back whenever a descriptor, which it does not own, is ready. Destroy it before the descriptor closes.
class DescriptorWatch {
public:
    enum class Event { readable, writable };

    DescriptorWatch(int descriptor, Event event, std::function<void()> onReady);
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    void setEnabled(bool enabled);

private:
    QSocketNotifier* notifier_;
};

// Delivers lines. It reads one block for each turn of the run loop, so a flood meets back-pressure.
class LineReader {
public:
    enum class End { closed, lineTooLong };

    LineReader(FileDescriptor source, qsizetype maxLineBytes, std::function<void(const QByteArray&)> onLine,
               std::function<void(End)> onEnd);

private:
    void read();

    FileDescriptor source_;
    LineBuffer lines_;
    std::function<void(const QByteArray&)> onLine_;
    std::function<void(End)> onEnd_;
    DescriptorWatch watch_;
    Lifetime lifetime_;
};

// Writes in order, keeping what the other end has not taken yet. Destroying it closes the pipe and drops the rest.
class PipeWriter {
public:
    // `onFailure` runs at most once, on a later turn of the run loop, when the other end is gone.
    explicit PipeWriter(FileDescriptor destination, std::function<void()> onFailure = {});

    // False once the pipe has failed or was asked to close.
    bool write(QByteArray bytes);
    void closeWhenWritten();

private:
    void flush();
    void close();

    FileDescriptor destination_;
    std::function<void()> onFailure_;
    std::deque<QByteArray> pending_;
    bool closing_ = false;
    std::unique_ptr<DescriptorWatch> watch_;
    Lifetime lifetime_;
};

} // namespace sollerin
