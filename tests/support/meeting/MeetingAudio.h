#pragma once

#include "platform/audio/AudioStream.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/SampleRing.h"

namespace sollerin {

// The sound of a stand-in meeting client: like a real one in a call, it keeps recording its microphone and playing to
// its speaker. For one thread.
class MeetingAudio {
public:
    // By UID. A device that does not exist, such as "none", leaves that direction closed.
    bool selectMicrophone(const QString& uid);
    bool selectSpeaker(const QString& uid);

    // Queues a mono recording as the other participants' speech.
    bool say(const Wav& speech);
    // What the microphone has carried since the last call, in mono at 48 kHz, up to two minutes of it.
    Wav takeHeard();

private:
    static constexpr int rate = 48'000;
    static constexpr std::size_t capacity = 120 * rate;

    SampleRing heard_{capacity};
    SampleRing toSay_{capacity};
    std::unique_ptr<AudioStream> microphone_;
    std::unique_ptr<AudioStream> speaker_;
};

} // namespace sollerin
