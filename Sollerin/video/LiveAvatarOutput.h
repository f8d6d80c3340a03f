#pragma once

#include "Sollerin/video/AvatarDestination.h"
#include "Sollerin/video/OutputWatch.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {

class VideoSource;

// The compatibility output: publishes the avatar as a PipeWire node for OBS, one output for each user. Its state lives
// on its own queue, so it may be asked from any thread; `stop` and `failed` belong to the main thread.
class LiveAvatarOutput final : public AvatarDestination {
public:
    using StopCause = OutputWatch::StopCause;
    using Meeting = OutputWatch::Meeting;

    static constexpr auto node = "com.quorvanestudio.sollerin.avatar";
    static constexpr auto name = "Sollerin AI Avatar";
    // Decided once.
    static bool available();

    // Without a meeting, the session may last half an hour.
    explicit LiveAvatarOutput(const std::optional<Meeting>& meeting = std::nullopt);
    ~LiveAvatarOutput() override;

    bool ready() const override;
    double lastAvatarDrain() const override;
    std::expected<void, CameraFailure> start() override;
    void pulse() override;
    bool submit(const QByteArray& frame, double captured, std::uint64_t generation) override;
    void stop() override;

    bool hasClients() const;
    // Why it stopped, or else why it refused the last frame.
    std::optional<QString> failureReason() const;
    std::optional<StopCause> stopCause() const;
    std::optional<double> sessionDeadline() const;
    bool extendMeeting(double until);

private:
    bool open();
    bool live();
    void keepWatch();
    void end(const OutputWatch::Stop& stop);
    void finish();

    const std::optional<Meeting> meeting_;
    std::optional<OutputWatch> watch_;
    std::unique_ptr<VideoSource> server_;
    FileDescriptor lock_;
    // Receivers that the watch has been told of.
    std::uint64_t arrivals_ = 0;
    bool closed_ = false;
    std::optional<QString> stoppedBecause_;
    std::optional<StopCause> stoppedBy_;
    Lifetime lifetime_;
    mutable SerialQueue queue_{"sollerin.avatar-output"};
};

} // namespace sollerin
