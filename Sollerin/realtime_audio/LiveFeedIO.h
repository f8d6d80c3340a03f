#pragma once

#include "Sollerin/audio/AudioWorker.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/audio/Playout.h"
#include "Sollerin/realtime_audio/LiveAudioRoute.h"
#include "Sollerin/realtime_audio/LivePCM.h"
#include "platform/core/Lifetime.h"

namespace sollerin {

class BlackHoleAudioBus;

// The audio route of a meeting session: it listens through the virtual speaker and speaks through the virtual
// microphone. It starts only on the compatibility bus. One wire byte becomes one device frame, so the two are counted
// in one unit. Its state lives on its worker.
class LiveFeedIO final : public LiveAudioRoute {
public:
    LiveFeedIO(std::shared_ptr<DeviceAudio> route, Pipe pipe, std::function<double()> clock = uptime);
    ~LiveFeedIO() override;

    using LiveAudioRoute::start;
    bool start(double until, double hardEnd) override;
    bool extend(double until, bool carrySpeech) override;
    bool enqueue(const QByteArray& bytes, double until) override;
    Json playbackSnapshot() override;
    void cut() override;
    void stop() override;

    // The word for why the route stopped or last refused.
    std::optional<QString> failureCode() const;
    std::optional<DeviceLoss> deviceLoss() const { return route_->firstLoss(); }
    // Both are empty dictionaries on another bus.
    Json verificationSummary() const;
    Json timingWindow() const;

    // One step of the route, which its timer takes every 12 ms.
    void tick();

    enum class Failure {
        inputOpen,
        inputCapture,
        inputEpoch,
        inputFormat,
        inputPipe,
        outputBuffer,
        outputFormat,
        micOpen,
        micReadback,
        micEpoch,
        micUnderrun,
        micWrite,
        micClose,
    };

private:
    enum class State { idle, active, retired };

    bool active() const { return state_ == State::active; }
    // Answers the microphone's position while an epoch is open.
    std::expected<std::optional<MicPosition>, Failure> forwardInput();
    std::expected<void, Failure> playOut(std::optional<MicPosition> position);
    std::expected<void, Failure> fillMicrophone(std::int64_t queued);
    void dropReply();
    void closeEpoch();
    void postLevel(float value);
    void fail(Failure failure);
    void finish();

    const std::shared_ptr<DeviceAudio> route_;
    // Null on another bus.
    BlackHoleAudioBus* const bus_;
    const Pipe pipe_;
    const std::function<double()> clock_;

    State state_ = State::idle;
    std::optional<Failure> failure_;
    double started_ = 0;
    double inputUntil_ = 0;
    double hardEnd_ = 0;
    LivePCM converter_;
    std::optional<QByteArray> stamp_;

    // The reply: when its window ends (0 without one), and what has not reached the microphone yet.
    double outputUntil_ = 0;
    QByteArray pending_;
    PendingPlayout outgoing_;
    double firstPacket_ = 0;
    double lastPacket_ = 0;
    std::optional<std::uint64_t> epoch_;
    bool draining_ = false;
    std::int64_t cutCount_ = 0;
    std::int64_t gapCount_ = 0;

    Lifetime lifetime_;
    AudioWorker worker_{"live"};
};

} // namespace sollerin
