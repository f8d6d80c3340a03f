#pragma once

#include "platform/core/FileDescriptor.h"
#include "platform/core/Json.h"

#include <memory>
#include <span>

// The extension's sink stream is a private packet socket, and frames cross it in shared memory. The extension greets an
// accepted link with `webcamDescription`, and the link starts the stream by sending its `FrameMemory`. From then on the
// link sends one `SinkSample` at a time, and gets a `SinkReceipt` when the extension has taken it.
namespace sollerin {

QString sinkSocketPath();
Json webcamDescription();

struct SinkSample {
    // Presentation time, in nanoseconds of uptime.
    std::int64_t time;
    std::uint64_t slot;
};

// With `shown`, the extension reads from that sample's slot until it shows another.
enum class SinkReceipt : char { dropped, shown };

void fillWithBlack(std::span<char> frame);

// Room for a few frames, which the link writes and the extension reads.
class FrameMemory {
public:
    // Black, one frame being read, one waiting, one on its way and one on show, with one to spare.
    static constexpr std::size_t slotCount = 6;

    static std::unique_ptr<FrameMemory> create();
    // Read-only. Null unless the memory has the right size and can never shrink under us.
    static std::unique_ptr<FrameMemory> open(FileDescriptor descriptor);
    ~FrameMemory();

    int descriptor() const { return descriptor_.get(); }
    std::span<char> slot(std::size_t index) const;

private:
    static std::unique_ptr<FrameMemory> map(FileDescriptor descriptor, int protection);
    FrameMemory(FileDescriptor descriptor, char* bytes);

    FileDescriptor descriptor_;
    char* bytes_;
};

} // namespace sollerin
