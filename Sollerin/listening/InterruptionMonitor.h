#pragma once

#include "Sollerin/audio/AudioWorker.h"
#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/listening/InterruptionGate.h"
#include "Sollerin/listening/ShortPhrase.h"

namespace sollerin {

class MicPlayback;

// Listens to the meeting line while one reply plays into the meeting, and reports somebody who speaks over it. Own it
// on the main thread, where its callbacks run and may destroy it; its state lives on its worker.
class InterruptionMonitor {
public:
    struct Watch {
        // Over the compatibility pair, confirmed for the meeting client.
        std::shared_ptr<DeviceAudio> route;
        // Not playing yet.
        std::shared_ptr<MicPlayback> output;
        InterruptionGate::Mode mode;
        bool filterAcknowledgments = false;
        // The backchannel settings.
        Json policy = Json::object();
        std::optional<double> baseline;

        // Asks whether a short phrase was only an acknowledgment; see `resolveAcknowledgment`.
        std::function<void(std::int64_t sequence, const QByteArray& wav)> classify;
        // In natural mode, once at most and only while the reply plays.
        std::function<void()> speech;
        // In command mode, each utterance as a WAV, while the reply plays.
        std::function<void(const QByteArray& wav)> probe;
        // The monitor has stopped by itself.
        std::function<void()> lost;
    };

    InterruptionMonitor();
    ~InterruptionMonitor();

    bool start(Watch watch);
    void cancel();
    // After the reply, hands over the open capture with what was said since an interruption, so that no word is lost.
    std::optional<SpeakerResume> transfer();

    void resolveAcknowledgment(std::int64_t sequence, bool ignore);
    // True when the reply has ended with a phrase still undecided; `then` runs once that is settled.
    bool waitForAcknowledgment(std::function<void()> then);

private:
    struct Stream;
    using Delivery = std::function<void()>;

    bool open(Watch watch);
    void tick();
    bool hear(const QByteArray& pcm, double now);
    void hearCommand(const QByteArray& pcm);
    bool hearSpeech(const QByteArray& pcm, double now);
    bool judgePhrase(double now);
    void interrupt(double now);
    void sendForClassification();
    void deliver(std::function<Delivery(Stream&)> take);
    void fail();
    void close();

    std::uint64_t generation_ = 0;
    std::int64_t sequence_ = 0;
    std::unique_ptr<Stream> active_;
    Lifetime lifetime_;
    AudioWorker worker_{"interruption"};
};

} // namespace sollerin
