#pragma once

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/audio/DeviceBus.h"
#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/audio/Playout.h"

#include <array>
#include <memory>
#include <mutex>

namespace sollerin {

class BlackHoleBuffer;

// The device bus over the compatibility pair. Those devices know nothing of leases, epochs or stamps, so the bus keeps
// all of that itself, and lets a turn carry samples only inside short windows that it grants after checking the route.
// A confirmed bus admits only the meeting client that it verified when it was made, and its first loss breaks it for
// good. Safe on any thread, under one recursive lock. Times are nanoseconds of the backend's clock.
class BlackHoleAudioBus final : public LiveOutputBus {
public:
    using Time = std::uint64_t;

    // What the bus asks of the machine; the real thing unless a member is replaced. An empty function that `open` or
    // `claim` answers is a refusal.
    struct Backend {
        Backend();

        std::function<std::optional<BlackHoleRoutes>()> current;
        std::function<std::optional<AudioProcessId>(const BlackHoleRoutes&, bool mic)> peer;
        std::function<bool()> permitted;
        std::function<std::function<bool()>(AudioDeviceId, AudioProcessId, std::shared_ptr<BlackHoleBuffer>)> open;
        std::function<std::function<void()>()> claim;
        std::function<std::optional<AudioProcessId>(const BlackHoleRoutes&)> zoomPair;
        std::function<Time()> clock;
    };

    struct ZoomRoute {
        BlackHoleRoutes routes;
        AudioProcessId client = AudioProcessId::none;

        bool operator==(const ZoomRoute&) const = default;
    };

    struct VerificationTiming {
        // Why the first window was missed.
        enum class DeadlineCause { owner, turn, poll, verification };

        int count = 0;
        // Windows that were granted on a verification made for something else.
        int reused = 0;
        int maximumScheduleDelayMS = 0;
        int maximumVerificationMS = 0;
        std::optional<DeadlineCause> deadlineCause;
    };

    // What the realtime route knows of its own stream.
    struct LiveStream {
        std::optional<QByteArray> stamp;
        std::optional<std::uint64_t> epoch;
        PendingPlayout pending;
        std::int64_t cuts = 0;
        std::int64_t gaps = 0;
        bool active = false;
    };

    // Both are null without the pair. An unconfirmed bus accepts any single peer on each route.
    static std::shared_ptr<BlackHoleAudioBus> create(Backend hardware = {});
    static std::shared_ptr<BlackHoleAudioBus> confirmedZoomPair(Backend hardware = {});
    ~BlackHoleAudioBus() override;

    static bool available();
    // Takes the lock that keeps two of the user's processes from holding the pair at once, and answers its release.
    static std::function<void()> claim();
    std::optional<ZoomRoute> confirmedZoomRoute() const;

    bool set(std::string_view selector, const QByteArray& data) override;
    std::optional<QByteArray> read(std::string_view selector) override;
    std::optional<AudioDeviceId> endpoint(std::string_view name) override;
    bool running(AudioDeviceId device) override;

    std::optional<DeviceLoss> firstLoss() override;
    bool monitoringInput() override;
    std::optional<std::uint64_t> startOutput() override;
    std::optional<MicPosition> outputPosition() override;
    MicWriteResult writeOutput(const QByteArray& frames, std::uint64_t epoch) override;
    std::optional<QByteArray> startInput(std::optional<double> waitForSpeech) override;
    std::optional<SpeakerCapture> readInput() override;
    void finishInput(const QByteArray& stamp) override;
    bool inputValid(const QByteArray& stamp) override;

    // Lets both directions run together. With `liveSeconds` it opens a live session that can be extended up to
    // `hardSeconds`.
    bool setInterruptionMonitoring(bool on, std::optional<double> liveSeconds = std::nullopt,
                                   std::optional<double> hardSeconds = std::nullopt);
    // `valid` may veto the extension, up to the last moment.
    bool extendLiveSession(const QByteArray& stamp, double secondsFromStart, const std::function<bool()>& valid);
    std::optional<LivePoll> pollLive(const QByteArray& stamp, std::uint64_t epoch) override;
    MicWriteResult writeLiveOutput(const QByteArray& frames, std::uint64_t epoch, const QByteArray& stamp) override;

    Json playbackSnapshot(const LiveStream& stream) const;
    // Percentiles of the latest window renewals.
    Json timingWindow() const;
    VerificationTiming verificationTiming() const;

private:
    enum class Route { mic, speaker };
    // A status question may be answered by a verification that has only just succeeded.
    enum class Check { statusOnly, full };

    struct Turn {
        std::shared_ptr<BlackHoleBuffer> ring;
        AudioProcessId client = AudioProcessId::none;
        Time end = 0;
        std::function<bool()> stop;
        Time nextCheck = 0;
        Time windowEnd = 0;
    };

    // In milliseconds: how late a check began, how long it took, and what was then left of the window before.
    struct Renewal {
        int delay = 0;
        int verification = 0;
        int margin = 0;
    };

    struct LiveSession {
        Time origin = 0;
        Time until = 0;
        Time limit = 0;
    };

    struct FinishedCapture {
        QByteArray stamp;
        AudioProcessId client = AudioProcessId::none;
    };

    static constexpr Time millisecond = 1'000'000;
    static constexpr Time leaseLife = 1100 * millisecond;
    static constexpr Time windowLife = 150 * millisecond;
    static constexpr Time checkPeriod = 50 * millisecond;
    static constexpr double maxLiveSeconds = 7200;
    static constexpr std::size_t renewalCapacity = 256;
    static Time nanoseconds(double seconds) { return Time(seconds * 1e9); }

    BlackHoleAudioBus(Backend hardware, BlackHoleRoutes routes, std::optional<AudioProcessId> confirmedClient);
    std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(gate_); }

    bool grantLease(const driver::LeaseRecord& record);
    bool renewLease(const driver::LeaseRecord& record);
    bool live();
    bool selects(Route route) const;
    bool selectsBoth() const;
    bool routeHolds(Check check);
    bool zoomIsCurrent(Check check);
    std::optional<AudioProcessId> client(Route route, Check check);
    bool stillServes(Route route, AudioProcessId peer);
    void note(DeviceLoss loss);
    void record(DeviceLoss loss);
    void invalidateConfirmation();
    void shutdown();

    std::optional<Turn>& turn(Route route) { return turns_[std::size_t(route)]; }
    const std::optional<Turn>& turn(Route route) const { return turns_[std::size_t(route)]; }
    // The microphone's turn comes first.
    std::vector<Turn*> openTurns();
    bool admits(Route route, std::optional<double> waitForSpeech) const;
    Time turnEnd(Route route, std::optional<double> waitForSpeech) const;
    BlackHoleBuffer* start(Route route, std::optional<double> waitForSpeech);
    BlackHoleBuffer* check(Route route, Turn* paired = nullptr);
    bool canReuseVerification(const Turn& checked, const Turn* paired, Time now) const;
    bool grantWindows(Turn& checked, Turn* paired, Time started, Time verified);
    MicWriteResult writeOutput(const QByteArray& frames, std::uint64_t epoch, int limit);
    bool closeTurn(Route route);
    void retire(const Turn& closing);

    bool sessionOver() const { return session_ && hardware_.clock() >= session_->until; }
    bool startMonitoring(std::optional<LiveSession> session);
    bool stopMonitoring();

    static int milliseconds(Time from, Time to);
    void logRenewal(Time due, Time started, Time finished, Time windowEnd);
    void observeDeadline(const Turn& missed, Time started, Time finished);
    // For the open turn whose window ends first.
    void observeDeadline(Time started, Time finished);

    const Backend hardware_;
    const BlackHoleRoutes routes_;
    const std::optional<AudioProcessId> confirmedClient_;

    mutable std::recursive_mutex gate_;
    std::optional<driver::LeaseRecord> lease_;
    Time expires_ = 0;
    std::function<void()> release_;
    std::optional<Time> verifiedStart_;
    Time statusUntil_ = 0;
    bool broken_ = false;
    std::optional<DeviceLoss> recordedLoss_;

    std::array<std::optional<Turn>, 2> turns_;
    std::optional<FinishedCapture> finished_;
    bool monitoring_ = false;
    std::optional<LiveSession> session_;
    PlayoutCounts completedPlayout_;

    std::vector<Renewal> renewals_;
    std::size_t nextRenewal_ = 0;
    int misses_ = 0;
    VerificationTiming timing_;
};

QString rawValue(BlackHoleAudioBus::VerificationTiming::DeadlineCause cause);

} // namespace sollerin
