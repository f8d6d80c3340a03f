#pragma once

#include <QByteArray>
#include <optional>

namespace sollerin {

// Builds the header of each frame packet for the camera link, and keeps frames fresh and in order.
class CameraFrameEncoder {
public:
    // None, with nothing changed, for a frame that must not be sent.
    std::optional<QByteArray> header(qsizetype bytes, double captured, std::uint64_t turn, double now);

private:
    std::uint64_t sequence_ = 0;
    std::uint64_t generation_ = 0;
    std::int64_t lastNanos_ = 0;
};

} // namespace sollerin
