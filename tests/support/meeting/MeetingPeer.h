#pragma once

#include "platform/audio/Pcm.h"
#include "platform/core/ChildProcess.h"

#include <QTemporaryDir>

namespace sollerin {

// Runs the windowless stand-in meeting client as another process, enrolled as `zoom`, until it is destroyed.
class MeetingPeer {
public:
    // Returns once the client is using both devices, given by UID. Null when it never does.
    static std::unique_ptr<MeetingPeer> join(const QString& microphone = "BlackHole2ch_UID",
                                             const QString& speaker = "BlackHole16ch_UID");
    // Returns once the sound server has let go of the client.
    ~MeetingPeer();

    bool selectMicrophone(const QString& uid) { return ask("microphone " + uid); }
    bool selectSpeaker(const QString& uid) { return ask("speaker " + uid); }
    // Starts playing a mono recording to the speaker, and returns at once.
    bool say(const Wav& speech);
    // All that the microphone has carried, in mono at 48 kHz.
    const std::vector<float>& heard();

private:
    explicit MeetingPeer(ChildProcess process);
    bool ask(const QString& line);

    ChildProcess process_;
    QTemporaryDir folder_;
    std::vector<float> heard_;
};

} // namespace sollerin
