/*
 * Turns the link's printed lines into events, carrying an unfinished line and the one-time READY
 * from one chunk to the next.
 */
#include "Sollerin/video/CameraLinkOutput.h"

namespace sollerin {

std::vector<CameraLinkOutput::Event> CameraLinkOutput::read(QByteArrayView chunk)
{
    if (chunk.isEmpty() || chunk.size() > maxChunkBytes)
        return {Event::failed};
    lines_.append(chunk);

    std::vector<Event> events;
    while (const auto line = lines_.next()) {
        // A second READY, or a LIVE before the first READY, falls through to the failure below.
        if (*line == "READY" && !std::exchange(ready_, true)) {
            events.push_back(Event::ready);
        } else if (*line == "LIVE" && ready_) {
            events.push_back(Event::live);
        } else {
            events.push_back(Event::failed);
            return events;
        }
    }
    if (lines_.overflowed())
        events.push_back(Event::failed);
    return events;
}

} // namespace sollerin
