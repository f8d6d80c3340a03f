#pragma once

#include "Sollerin/audio/AudioWorker.h"
#include "Sollerin/audio/Playout.h"
#include "Sollerin/realtime_audio/LiveAudioRoute.h"
#include "Sollerin/realtime_audio/MacLiveConverter.h"
#include "Sollerin/realtime_audio/MacLivePair.h"
#include "platform/core/Lifetime.h"

namespace sollerin {

class MacLiveIO;

// The audio route of a private session on the user's own microphone and output. It stays on the devices that it pinned
// and fails when they change; it never follows a new default. Its state lives on its worker.
class LiveMacAudio final : public LiveAudioRoute {
public:
    // What the route asks of the machine; the real thing unless a member is replaced.
    struct Backend {
        Backend();

        std::function<std::optional<MacLivePair>()> route;
        std::function<bool()> allowed;
        std::function<std::function<void()>(std::shared_ptr<MacLiveIO>)> open;
        std::function<double()> clock;
    };

    static bool available() { return MacLivePair::current().has_value(); }

    explicit LiveMacAudio(Pipe pipe, Backend backend = {});
    ~LiveMacAudio() override;

    // Fixes the devices, once, before `start`.
    bool pin();
    bool isPinned() const;

    using LiveAudioRoute::start;
    bool start(double until, double hardEnd) override;
    bool extend(double until, bool carrySpeech) override;
    bool enqueue(const QByteArray& bytes, double until) override;
    Json playbackSnapshot() override;
    void cut() override;
    void stop() override;

    // One step of the route, which its timer takes every 12 ms.
    void tick();

private:
    // When a device's cycles were last seen to advance.
    struct Pulse {
        std::int64_t ticks = 0;
        double at = 0;

        void observe(std::int64_t currentTicks, double now);
        bool recent(double now) const;
    };

    bool open(double until, double hardEnd);
    bool devicesUnchanged() const { return backend_.allowed() && backend_.route() == pinned_; }
    bool healthy(double now) const;
    bool watchDevices(double now);
    bool forwardInput();
    bool playOut(double now);
    bool feedChunk();
    void clear();
    void publish(float value);
    void end(std::function<void()> LiveAudioRoute::*callback);

    const Pipe pipe_;
    const Backend backend_;

    bool retired_ = false;
    std::optional<MacLivePair> pinned_;
    std::optional<MacLiveConverter> up_;
    std::optional<MacLiveConverter> down_;
    // Set while the route runs.
    std::shared_ptr<MacLiveIO> stream_;
    std::function<void()> release_;
    double hardEnd_ = 0;
    double checkAt_ = 0;
    Pulse input_;
    Pulse output_;

    // The reply: when its window ends (0 without one), and what has not reached the output ring yet.
    double outputEnd_ = 0;
    double startedAt_ = 0;
    QByteArray pending_;
    PendingPlayout outgoing_;
    float motion_ = 0;
    std::atomic<std::uint64_t> generation_ = 0;
    PlayoutCounts retiredCounts_;
    std::int64_t cutCount_ = 0;
    std::int64_t gapCount_ = 0;

    Lifetime lifetime_;
    AudioWorker worker_{"live.solo"};
};

} // namespace sollerin
