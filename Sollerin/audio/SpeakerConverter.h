#pragma once

#include <QByteArray>

#include <array>
#include <optional>

namespace sollerin {

// Turns the virtual speaker's 48 kHz stereo float into the 16 kHz mono 16-bit PCM that is listened to. The filter and
// its phase carry over from block to block, also into a copy.
class SpeakerConverter {
public:
    static constexpr std::size_t taps = 43;

    // Nothing for part of a frame, more than one block, or a sample that no real sound has.
    std::optional<QByteArray> convert(const QByteArray& frames);

private:
    std::int16_t filtered() const;

    // The latest input; the oldest lies at head_.
    std::array<float, taps> samples_{};
    std::size_t head_ = 0;
    int count_ = 0;
};

} // namespace sollerin
