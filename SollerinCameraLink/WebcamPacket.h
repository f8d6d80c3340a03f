#pragma once

#include "SollerinCameraLink/FramePool.h"
#include "webcam_shared/Webcam.h"

#include <expected>

namespace sollerin {

// One packet of the link's standard input. Only a frame has the further members.
struct WebcamPacket {
    // Blocks until a whole packet is there. The end of input between packets is a stop.
    static std::expected<WebcamPacket, Webcam::Problem> read(int descriptor, FramePool& pool);

    Webcam::PacketKind kind;
    // Null for a frame that came while every slot was taken: it counts for the order, and is never shown.
    FrameBuffer pixels;
    // Nanoseconds of uptime.
    std::int64_t captured = 0;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
};

} // namespace sollerin
