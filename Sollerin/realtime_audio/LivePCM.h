#pragma once

#include <QByteArray>

#include <optional>

namespace sollerin {

// Converts between the virtual devices' 48 kHz stereo float and the realtime wire's 24 kHz mono 16-bit PCM. Each
// captured stream keeps one value, which carries an unpaired frame from chunk to chunk.
class LivePCM {
public:
    static constexpr int wireRate = 24'000;

    struct Stereo {
        QByteArray frames;
        // The chunk's loudness, 0 to 1.
        float level = 0;
    };

    // Nothing for part of a frame, more than 4,096 frames, or a sample that no real sound has.
    std::optional<QByteArray> mono(const QByteArray& frames);
    // One frame for each byte. Nothing for no samples, part of one, or more than 2,048.
    static std::optional<Stereo> stereo(QByteArrayView wire);

private:
    std::optional<float> left_;
};

} // namespace sollerin
