#pragma once

#include "platform/core/Clock.h"
#include "platform/core/FileDescriptor.h"

#include <QByteArray>
#include <vector>

namespace sollerin {

// The camera link's standard input. It lends the link the pages of each frame's pixels instead of copying them into the
// pipe, and keeps those pixels until the link has read them. One thread at a time; a write blocks while the pipe is
// full.
class CameraLinkInput {
public:
    explicit CameraLinkInput(FileDescriptor pipe);

    // False when the link can no longer read.
    bool write(const QByteArray& header, const QByteArray& pixels = {});
    // Sends the stop byte and gives the link at most `limit` to read what it was lent.
    void close(Seconds limit);

private:
    FileDescriptor pipe_;
    // The pixels of the last frames, whose pages the link may still be reading.
    std::vector<QByteArray> lent_;
};

} // namespace sollerin
