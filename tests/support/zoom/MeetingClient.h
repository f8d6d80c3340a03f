#pragma once

#include "platform/audio/Pcm.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Json.h"

#include <QTemporaryDir>

namespace sollerin {

// Runs the stand-in meeting client, with its windows, as another process that is enrolled as `zoom`. It needs a test
// desktop with the compatibility pair. Its state has these members:
//   "microphone", "speaker"  the chosen devices, by name; at first "Desk Microphone" and "Desk Speakers"
//   "meeting"                it is in a meeting, and using those devices
//   "muted", "recording", "participants", "name"   what the meeting window shows
//   "toolbar"                the next meeting has a classic toolbar in place of the flat bar
//   "deaf"                   presses are taken and have no effect
//   "afterChoice"            follows the next choice of a device: members to change, "hang" or "exit"
//   "presses"                all that was pressed, in order
class MeetingClient {
public:
    // Returns once its interface can be read.
    MeetingClient();
    ~MeetingClient();

    // Both answer the whole state.
    Json change(const Json& members);
    Json state() { return change(Json::object()); }

    // Chooses the compatibility devices, then joins as `joinMeeting` does.
    void joinOnThePair(const Json& members = Json::object());
    // Returns once it is the verified peer of both routes, and once the routes are clear again.
    void joinMeeting();
    void leaveMeeting();

    // Starts playing a mono recording as the other participants' speech.
    void say(const Wav& speech);
    // All that its microphone has carried, in mono at 48 kHz.
    const std::vector<float>& heard();

private:
    ChildProcess process_;
    QTemporaryDir folder_;
    std::vector<float> heard_;
};

} // namespace sollerin
