/*
 * Reads the link's packets from a pipe: one byte for the kind and, for a frame, a header and the
 * pixels, which go straight into a pool slot. After an error the input may stand in the middle of
 * a packet, so reading must not go on.
 */
#include "SollerinCameraLink/WebcamPacket.h"

#include <QtEndian>
#include <unistd.h>

namespace sollerin {
namespace {

using enum Webcam::PacketKind;

constexpr auto invalid = std::unexpected(Webcam::Problem::invalid);

// A pipe may give fewer bytes than asked for, so it reads until the buffer is full. End of input
// before that is a failure.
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

// Reads past the pixels of a frame for which there is no room.
bool skip(int descriptor)
{
    // Only the one thread that reads the pipe comes here.
    static char scratch[65'536];
    for (qsizetype left = Webcam::bytes; left > 0;) {
        const qsizetype part = std::min<qsizetype>(left, sizeof scratch);
        if (!exact(descriptor, {scratch, static_cast<std::size_t>(part)}))
            return false;
        left -= part;
    }
    return true;
}

} // namespace

std::expected<WebcamPacket, Webcam::Problem> WebcamPacket::read(int descriptor, FramePool& pool)
{
    // At the end of input nothing is written to `kind`, so it stays `stop`.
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
    if (packet.captured < 1 || packet.generation == 0 || packet.sequence == 0)
        return invalid;
    if (!(packet.pixels ? exact(descriptor, packet.pixels->pixels) : skip(descriptor)))
        return invalid;
    return packet;
}

} // namespace sollerin
