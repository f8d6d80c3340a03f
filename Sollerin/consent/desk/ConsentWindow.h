#pragma once

#include "Sollerin/audio/AudioWorker.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/realtime_audio/LivePCM.h"

namespace sollerin {

// Five seconds of what the meeting plays to the virtual speaker, as 24 kHz mono 16-bit PCM. They stay in memory and are
// overwritten unless they are taken. Only a confirmed compatibility route can be recorded. Its state lives on its
// worker.
class ConsentWindow {
public:
    explicit ConsentWindow(std::shared_ptr<DeviceAudio> route);
    // Closes the speaker and overwrites whatever is left.
    ~ConsentWindow();

    // When it answers true, `finished` is called once, on the worker, unless the window is destroyed first.
    bool start(std::function<void()> finished);
    // The recording is whole and its route is still the one that it was made on.
    bool valid() const;
    // The valid recording, once.
    std::optional<QByteArray> take();

private:
    bool routeIsQuietAndSound() const;
    void tick();
    void finish(bool onTime);

    const std::shared_ptr<DeviceAudio> route_;
    std::function<void()> finished_;
    std::optional<QByteArray> stamp_;
    LivePCM converter_;
    QByteArray samples_;
    double began_ = 0;
    bool validClip_ = false;
    AudioWorker worker_{"consent"};
};

} // namespace sollerin
