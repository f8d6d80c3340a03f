#pragma once

#include "platform/core/FileDescriptor.h"
#include "runtime/audio_driver/AudioDriver.h"

namespace sollerin {

// The running driver: its two devices on the sound server and its socket. It outlives the application, because a
// meeting client whose microphone disappears falls back to the user's real one without asking.
class DriverService {
public:
    // Returns once other programs can see the devices. Null also when another driver is already running.
    static std::unique_ptr<DriverService> create();
    ~DriverService();

    // Serves until the sound server goes, or until the driver's program has been updated or removed and it is idle.
    void run();

private:
    DriverService() = default;
    bool publishDevices();
    bool answer(int connection);
    bool obsolete();

    FileDescriptor onlyDriverLock_;
    FileDescriptor listener_;
    std::vector<FileDescriptor> connections_;
    int holder_ = -1;
    AudioDriver driver_;
    std::unique_ptr<AudioStream> mic_;
    std::unique_ptr<AudioStream> speaker_;
};

} // namespace sollerin
