/*
 * Refuses frames that are stale, out of order or of the wrong size, and numbers the rest; its
 * state changes only once all checks have passed.
 */
#include "Sollerin/video/CameraFrameEncoder.h"

#include "webcam_shared/Webcam.h"

#include <QtEndian>
#include <cmath>

namespace sollerin {

std::optional<QByteArray> CameraFrameEncoder::header(qsizetype bytes, double captured, std::uint64_t turn, double now)
{
    const bool isFresh = now >= captured && now - captured < Webcam::frameLife;
    if (bytes != Webcam::bytes || turn == 0 || turn < generation_ || sequence_ == UINT64_MAX || !isFresh)
        return std::nullopt;
    // Compared in whole nanoseconds, as sent, so of two captures that round to the same value the
    // second is refused.
    const std::int64_t nanos = std::llround(captured * 1e9);
    if (nanos <= lastNanos_)
        return std::nullopt;

    generation_ = turn;
    lastNanos_ = nanos;
    const quint64 words[] = {static_cast<quint64>(nanos), turn, ++sequence_};
    QByteArray header(1 + Webcam::frameHeaderBytes, std::to_underlying(Webcam::PacketKind::frame));
    qToLittleEndian<quint64>(words, std::size(words), header.data() + 1);
    return header;
}

} // namespace sollerin
