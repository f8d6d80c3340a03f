#pragma once

#include "Sollerin/audio/DeviceLoss.h"
#include "platform/audio/AudioGraph.h"

#include <QByteArray>

#include <string_view>

namespace sollerin {

// How far the virtual microphone has played one epoch, in frames.
struct MicPosition {
    std::uint64_t epoch = 0;
    std::int64_t written = 0;
    std::int64_t consumed = 0;
    // The consumed count at which the microphone first ran dry; 0 while it has not.
    std::int64_t firstGap = 0;
    // Only a live session on the compatibility bus measures it.
    float playedLevel = 0;
};

enum class MicWriteResult { accepted, underrun, rejected };

// Frames from the virtual speaker, with the stamp that names their uninterrupted capture.
struct SpeakerCapture {
    QByteArray stamp;
    QByteArray frames;
};

// One look at both directions of a live session.
struct LivePoll {
    QByteArray frames;
    MicPosition position;
};

// A pair of virtual audio devices, driven through the selectors of DriverProtocol.h.
class DeviceBus {
public:
    virtual ~DeviceBus() = default;

    virtual bool set(std::string_view selector, const QByteArray& data) = 0;
    virtual std::optional<QByteArray> read(std::string_view selector) = 0;
    // The device called "mic" or "speaker", when it is there and may be used.
    virtual std::optional<AudioDeviceId> endpoint(std::string_view name) = 0;
    // Some other program is using the device.
    virtual bool running(AudioDeviceId device) = 0;
};

// A bus whose devices keep no queue, so that it moves the samples itself in place of the sample selectors.
class CompatibilityAudioBus : public DeviceBus {
public:
    virtual std::optional<DeviceLoss> firstLoss() { return std::nullopt; }
    // The speaker is being listened to while the microphone plays.
    virtual bool monitoringInput() { return false; }

    // Opens a new epoch.
    virtual std::optional<std::uint64_t> startOutput() = 0;
    virtual std::optional<MicPosition> outputPosition() = 0;
    virtual MicWriteResult writeOutput(const QByteArray& frames, std::uint64_t epoch) = 0;

    // Opens a capture and answers its stamp.
    virtual std::optional<QByteArray> startInput(std::optional<double> waitForSpeech) = 0;
    virtual std::optional<SpeakerCapture> readInput() = 0;
    virtual void finishInput(const QByteArray& stamp) = 0;
    // The finished capture was intact to its end, and its route still is.
    virtual bool inputValid(const QByteArray& stamp) = 0;
};

// A bus that can stream in both directions at once for a realtime session.
class LiveOutputBus : public CompatibilityAudioBus {
public:
    virtual std::optional<LivePoll> pollLive(const QByteArray& stamp, std::uint64_t epoch) = 0;
    virtual MicWriteResult writeLiveOutput(const QByteArray& frames, std::uint64_t epoch, const QByteArray& stamp) = 0;
};

} // namespace sollerin
