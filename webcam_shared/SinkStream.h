#pragma once

#include "platform/core/FileDescriptor.h"
#include "platform/core/Json.h"

#include <memory>
#include <span>

// The extension's sink stream is a private packet socket, and frames cross it in shared memory. The extension greets an
// accepted link with `webcamDescription`, and the link starts the stream by sending its `FrameMemory`. From then on the
// link sends one `SinkSample` at a time, and gets a `SinkNotice` when the extension has taken it. The extension hands
// the memory of a shown frame on to the webcam's consumers as it is, so it tells the link when they are done with it.
namespace sollerin {

QString sinkSocketPath();
Json webcamDescription();

struct SinkSample {
    // Presentation time, in nanoseconds of uptime.
    std::int64_t time;
    std::uint64_t slot;
};

struct SinkNotice {
    // After `shown`, the link must not write that sample's slot again until it is `released`.
    enum class Kind : std::uint8_t { dropped, shown, released };

    Kind kind;
    std::uint8_t slot;
};

void fillWithBlack(std::span<char> frame);

// Room for a few frames, which the link writes and the extension and the webcam's consumers read.
class FrameMemory {
public:
    // Black, one frame being read, one waiting, one on its way and one on show, with a few for the consumers.
    static constexpr std::size_t slotCount = 9;

    static std::unique_ptr<FrameMemory> create(std::size_t slots = slotCount);
    // Read-only, as is its descriptor. Null unless the memory has the right size and can never shrink under us.
    static std::unique_ptr<FrameMemory> open(FileDescriptor descriptor);
    ~FrameMemory();

    int descriptor() const { return descriptor_.get(); }
    std::size_t slots() const { return slots_; }
    std::span<char> slot(std::size_t index) const;

private:
    static std::unique_ptr<FrameMemory> map(FileDescriptor descriptor, std::size_t slots, int protection);
    FrameMemory(FileDescriptor descriptor, std::size_t slots, char* bytes);

    FileDescriptor descriptor_;
    std::size_t slots_;
    char* bytes_;
};

} // namespace sollerin
