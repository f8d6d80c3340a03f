#pragma once

#include "Sollerin/audio/AudioWorker.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/avatar/AvatarPlaybackClock.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Lifetime.h"

#include <atomic>
#include <span>
#include <variant>

namespace sollerin {

// Plays one reply into the virtual microphone, once, and succeeds only when every frame was consumed without a gap.
// Meanwhile it is the avatar's clock, so the lips follow what the meeting hears. Own it on the main thread; its state
// lives on its worker.
class MicPlayback final : public AvatarPlaybackClock {
public:
    enum class Fault {
        open,
        deadline,
        stalled,
        readback,
        replaced,
        counters,
        underrun,
        write,
        close,
        ownership,
        receiver
    };

    struct Failure {
        std::variant<Fault, DeviceLoss> reason;

        // The sentence for the user.
        QString message() const;
        bool operator==(const Failure&) const = default;
    };

    // Converts mono samples to the microphone's rate.
    using Converter =
        std::function<std::optional<std::vector<float>>(std::span<const float>, int fromRate, int toRate)>;

    // Mono samples. Null when there are none, more than 42 seconds of them, or the rate is not 8 to 96 kHz. The
    // conversion runs on the calling thread, which suits short sounds only.
    static std::shared_ptr<MicPlayback> create(std::shared_ptr<DeviceAudio> route, std::span<const std::int16_t> pcm,
                                               int rate);
    // The same for a reply of any length: it is converted on a thread of its own, since converting a long one takes
    // longer than a lease lives and the main thread must go on renewing it. `ready` gets the playback, or null as
    // above, on the main thread.
    static void prepare(std::shared_ptr<DeviceAudio> route, std::vector<std::int16_t> pcm, int rate,
                        std::function<void(std::shared_ptr<MicPlayback>)> ready, Converter convert = resample);
    ~MicPlayback() override;

    // When it answers true, `done` is called later on the main thread, unless the playback is cancelled, interrupted or
    // destroyed first. Otherwise `done` is never called.
    bool start(std::function<void(bool played)> done);
    std::optional<Failure> failure() const;
    // Stops a healthy playback for a barge-in and says whether its close was confirmed; nothing for any other.
    std::optional<bool> interrupt();
    void cancel();

    // The whole reply as stereo float at 48 kHz.
    const QByteArray& referencePCM48() const { return samples_; }
    // The frames from `begin` up to `end`; empty unless they exist and fit in one block.
    QByteArray packet(std::int64_t begin, std::int64_t end) const;

    double currentTime() const override;
    bool isPlaying() const override { return playing_; }

private:
    MicPlayback(std::shared_ptr<DeviceAudio> route, QByteArray samples);

    bool begin();
    void tick();
    std::optional<Fault> follow(const DeviceAudio::Position& position, double now);
    std::optional<Fault> refill();
    std::optional<Fault> send(std::int64_t target);
    bool monitoringInput() const;
    bool stop();
    void end(Fault fault);
    void record(Fault fault);
    std::optional<Fault> receiptFailure(const DeviceAudio::Playback& playback) const;
    void deliver(const DeviceAudio::Playback& playback);

    const std::shared_ptr<DeviceAudio> route_;
    const QByteArray samples_;
    const std::int64_t frames_;
    std::atomic<bool> playing_ = false;
    std::atomic<std::int64_t> consumed_ = 0;

    std::function<void(bool)> done_;
    std::optional<DeviceAudio::Playback> active_;
    bool attempted_ = false;
    bool cancelled_ = false;
    std::optional<Failure> firstFailure_;
    std::int64_t reserve_ = 0;
    std::int64_t sent_ = 0;
    double started_ = 0;
    double lastProgress_ = 0;

    Lifetime lifetime_;
    AudioWorker worker_{"mic"};
};

} // namespace sollerin
