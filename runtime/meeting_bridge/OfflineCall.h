#pragma once

#include <QString>
#include <functional>

namespace sollerin {

// A meeting that exists only in this process: our seat, and one other that receives what ours sends. It keeps the
// rules of a real call (a seat starts muted, and a muted seat is not heard) and never opens a connection or a device.
class OfflineCall {
public:
    static constexpr qsizetype frameBytes = 640 * 360 * 4;

    struct OtherSeat {
        std::function<void(const QString&)> onEvent;
        std::function<void(const QByteArray&)> onAudio;
        std::function<void(const QByteArray&)> onFrame;
    };

    explicit OfflineCall(OtherSeat otherSeat);

    // "raise", "unmute" (with a raised hand), "reset" (mute and lower the hand) or "leave". False for any other, and
    // after leaving.
    bool command(const QString& word);
    // 16-bit samples, and 640 × 360 BGRA. False when the other seat was not given them.
    bool sendAudio(const QByteArray& samples);
    bool sendFrame(const QByteArray& pixels);

private:
    OtherSeat otherSeat_;
    bool seated_ = true;
    bool muted_ = true;
    bool handRaised_ = false;
};

} // namespace sollerin
