#pragma once

#include "platform/core/LineBuffer.h"

#include <vector>

namespace sollerin {

// Reads what the camera link prints: "READY" once, when the webcam took its first sample, then "LIVE" for each avatar
// frame that it took. Anything else means that the link failed, and so do the end of its output and more than
// `maxChunkBytes` at once, which no working link ever has to say. Fed the chunks as they arrive; one thread.
class CameraLinkOutput {
public:
    enum class Event { ready, live, failed };
    static constexpr qsizetype maxChunkBytes = 512;

    // What one chunk says, in order; a failure is the last event. An empty chunk is the end of the output.
    std::vector<Event> read(QByteArrayView chunk);

private:
    // "READY", the longest line that the link prints.
    static constexpr qsizetype maxLineBytes = 5;

    LineBuffer lines_{maxLineBytes};
    bool ready_ = false;
};

} // namespace sollerin
