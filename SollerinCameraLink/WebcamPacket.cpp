#include "SollerinCameraLink/WebcamPacket.h"

#include <QtEndian>
#include <unistd.h>

namespace sollerin {
namespace {

using enum Webcam::PacketKind;

constexpr auto invalid = std::unexpected(Webcam::Problem::invalid);

bool exact(int descriptor, std::span<char> buffer)
{
    while (!buffer.empty()) {
        const ssize_t count = TEMP_FAILURE_RETRY(::read(descriptor, buffer.data(), buffer.size()));
        if (count <= 0)
            return false;
        buffer = buffer.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace

std::expected<WebcamPacket, Webcam::Problem> WebcamPacket::read(int descriptor, FramePool& pool)
{
    Webcam::PacketKind kind = stop;
    if (TEMP_FAILURE_RETRY(::read(descriptor, &kind, 1)) < 0)
        return invalid;
    if (kind == stop || kind == heartbeat)
        return WebcamPacket{kind};

    char header[Webcam::frameHeaderBytes];
    if (kind != frame || !exact(descriptor, header))
        return invalid;
    WebcamPacket packet{frame, pool.acquire(), qFromLittleEndian<qint64>(header),
                        qFromLittleEndian<quint64>(header + 8), qFromLittleEndian<quint64>(header + 16)};
    if (packet.captured < 1 || packet.generation == 0 || packet.sequence == 0 || !packet.pixels ||
        !exact(descriptor, packet.pixels->pixels))
        return invalid;
    return packet;
}

} // namespace sollerin
