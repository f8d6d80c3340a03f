#pragma once

#include "Sollerin/audio/AudioWorker.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/audio/SpeakerConverter.h"
#include "Sollerin/listening/MicTurn.h"
#include "platform/core/Lifetime.h"

#include <expected>

namespace sollerin {

// A running speaker capture that the barge-in monitor hands on to a new turn, with the 16 kHz PCM heard so far.
struct SpeakerResume {
    QByteArray stamp;
    SpeakerConverter converter;
    QByteArray pcm;
};

// Hears one spoken turn of the meeting at a time through the virtual speaker, and hands it over as a WAV only if the
// capture was never interrupted. Own it on the main thread, where its callbacks run; its state lives on its worker.
class SpeakerTurn {
public:
    using Result = std::expected<QByteArray, DeviceIssue>;

    SpeakerTurn();
    ~SpeakerTurn();

    static int pollMilliseconds(const DeviceAudio& route);
    // Notes a poll that came `elapsed` seconds after the one before.
    static void observedCheck(DeviceAudio& route, double elapsed);

    // With `waitForSpeech` the turn may stay idle for that many seconds. When the turn cannot start, `done` is called
    // before this returns.
    void start(std::shared_ptr<DeviceAudio> route, std::optional<double> waitForSpeech,
               std::optional<SpeakerResume> resume, std::function<void(double)> level,
               std::function<void(Result)> done);
    // Ends the turn now with what it has heard.
    void finish();
    // Neither delivers anything. The second leaves a turn alone in which somebody may be speaking.
    void cancel();
    bool cancelIfQuiet();

private:
    struct Running {
        std::shared_ptr<DeviceAudio> route;
        std::function<void(double)> level;
        std::function<void(Result)> done;
        MicTurn turn;
        QByteArray stamp = {};
        SpeakerConverter converter = {};
        bool completeOnResume = false;
        std::optional<double> speechDeadline = {};
        double lastFrames = 0;
        double lastPoll = 0;
        double lastMeter = 0;
    };

    bool begin(Running running, std::optional<double> waitForSpeech, const std::optional<SpeakerResume>& resume);
    void poll();
    void hear(const QByteArray& pcm, double now);
    void complete(Result result);
    void reset();
    void postIfCurrent(std::function<void()> action);

    std::optional<Running> running_;
    std::atomic<std::uint64_t> generation_ = 0;
    Lifetime lifetime_;
    AudioWorker worker_{"speaker"};
};

} // namespace sollerin
