#include "SollerinCameraLink/WebcamFeed.h"
#include "tests/fuzz/driver/Fuzz.h"
#include "webcam_shared/Webcam.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace sollerin;

// The input is followed by a frame's worth of zeros, so that a header with no pixels of its own still makes a frame.
void fuzzOne(const QByteArray& input)
{
    static FramePool pool(FrameMemory::create());
    static const FrameBuffer black = pool.acquire();

    const FileDescriptor stream(memfd_create("input", 0));
    if (!writeAll(stream.get(), input) || ftruncate(stream.get(), input.size() + Webcam::bytes) != 0 ||
        lseek(stream.get(), 0, SEEK_SET) != 0)
        std::abort();

    WebcamFeed feed(black, [] { return 1'000'000; });
    while (auto packet = WebcamPacket::read(stream.get(), pool)) {
        const bool isFrame = packet->kind == Webcam::PacketKind::frame;
        if (isFrame && packet->captured < 1)
            std::abort();
        if (!feed.receive(std::move(*packet)) || !feed.next())
            return;
    }
}
