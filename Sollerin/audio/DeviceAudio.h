#pragma once

#include "Sollerin/audio/DeviceBus.h"
#include "Sollerin/audio/DeviceSelection.h"

#include <memory>
#include <mutex>

namespace sollerin {

// One device session's ownership of the virtual microphone and speaker. Safe on any thread: every call, and with it
// every use of the bus, runs under one recursive lock. Frames are interleaved stereo float at 48 kHz.
class DeviceAudio {
public:
    using Position = MicPosition;
    using WriteResult = MicWriteResult;

    // While the speaker is monitored: the packets a playback may send in one tick, and the frames it keeps queued.
    static constexpr int duplexPackets = 3;
    static constexpr int duplexReserve = 12'288;

    DeviceAudio(DeviceSelection selection, std::shared_ptr<DeviceBus> bus);
    ~DeviceAudio();

    DeviceSelection selection() const { return selection_; }
    const std::shared_ptr<DeviceBus>& bus() const { return bus_; }
    bool usesBlackHole() const { return compatibility_ != nullptr; }
    // Makes several calls one step.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(gate_); }

    bool acquire();
    bool owns() const;
    // A lease that was lost is never taken again silently.
    bool renew();
    // The lease holds, and the devices are the ones that the first call saw.
    bool verify();
    void stop();

    std::optional<AudioDeviceId> micID() const;
    std::optional<AudioDeviceId> speakerID() const;
    bool micReady() const;
    bool speakerReady() const;
    std::optional<DeviceLoss> firstLoss() const;

    // An audio path came close to running dry, so rendering should give way.
    void raiseReserveWarning();
    bool takeReserveWarning();

    // Frames without epochs or stamps.
    bool write(const QByteArray& frames);
    std::optional<QByteArray> read();
    // Drops what the speaker queued before now.
    bool beginInput();

    std::optional<std::uint64_t> openMic();
    std::optional<Position> position();
    // Writing no frames closes the epoch.
    bool write(const QByteArray& frames, std::uint64_t epoch);

    // Answers the capture's stamp. Only the compatibility bus can wait for speech.
    std::optional<QByteArray> openSpeaker(std::optional<double> waitForSpeech = std::nullopt);
    std::optional<SpeakerCapture> capture();
    void finishSpeaker(const QByteArray& stamp);
    bool speakerValid(const QByteArray& stamp);

    WriteResult submitLive(const QByteArray& frames, std::uint64_t epoch, const QByteArray& stamp);
    std::optional<LivePoll> pollLive(const QByteArray& stamp, std::uint64_t epoch);

private:
    friend class MicPlayback;

    // An open epoch. It is the current one only while `serial` equals micSerial_.
    struct Playback {
        std::uint64_t epoch = 0;
        std::uint64_t serial = 0;
    };

    std::optional<Playback> openPlayback();
    std::optional<std::uint64_t> nextDriverEpoch();
    WriteResult submit(const QByteArray& frames, std::uint64_t epoch);
    bool pin(std::optional<AudioDeviceId>& pinned, std::string_view name);
    QByteArray lease(std::uint32_t mask) const;

    const DeviceSelection selection_;
    const std::shared_ptr<DeviceBus> bus_;
    CompatibilityAudioBus* const compatibility_;
    LiveOutputBus* const live_;
    const std::uint64_t token_;

    mutable std::recursive_mutex gate_;
    bool acquired_ = false;
    bool reserveWarning_ = false;
    std::uint64_t micSerial_ = 0;
    // Set only while the lease is acquired.
    std::optional<AudioDeviceId> mic_;
    std::optional<AudioDeviceId> speaker_;
};

} // namespace sollerin
