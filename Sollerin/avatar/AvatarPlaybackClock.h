#pragma once

namespace sollerin {

// What a stage follows while the host speaks. Stages hold it weakly and read it on the main thread.
class AvatarPlaybackClock {
public:
    virtual ~AvatarPlaybackClock() = default;

    // Seconds from the start of the take.
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0;
};

} // namespace sollerin
