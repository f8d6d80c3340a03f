#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/maintenance/MacRelease.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

namespace sollerin {

class Defaults;
class UpdateFetch;
class UpdateInstaller;

// Checks the signed feed, downloads and approves a newer release, and installs it when nothing would be disturbed.
// The drawer and the paired assistant send it the same requests. Main thread.
class MacUpdates {
public:
    enum class Phase { disabled, idle, checking, current, available, downloading, ready, waiting, installing, failed };

    struct Schedule {
        // Seconds since 1970.
        qint64 last;
        qint64 now;
        bool enabled;
        bool launch = false;
        bool everyLaunch = false;
    };
    static bool due(const Schedule& schedule);

    // For the running build and the wall clock.
    explicit MacUpdates(Defaults& defaults);
    MacUpdates(Defaults& defaults, qint64 build, std::function<qint64()> clock);
    ~MacUpdates();

    // Whether the application may be replaced now.
    std::function<bool()> canInstall = [] { return false; };
    std::function<void()> onChange;
    // Runs once the new build is in place. Unless replaced, it ends this process and starts the new one.
    std::function<void()> relaunch;
    // Deletes what an install leaves beside the installed application, off the main thread; see UpdateInstaller.
    std::function<void(const QString& host)> discardStaged;

    void start();
    // The housekeeping that `start` schedules every 20 seconds.
    void tick(double now);

    bool installing() const { return phase_ == Phase::installing; }
    bool hasBadge() const;
    Reply status() const;
    Reply dispatch(const Json& request);

private:
    struct Options {
        bool autoCheck;
        bool checkOnLaunch;
        bool autoDownload;
        bool autoInstall;
    };

    qint64 stored(const char* name) const;
    void store(const char* name, const Json& value);
    bool isWorking() const { return fetch_ || validating_; }
    bool wantsInstall() const { return options_.autoInstall || installRequested_; }

    void change(Phase phase, UpdateReason reason = UpdateReason::none);
    void touch();
    void failure(UpdateReason reason);
    void abandonStep();

    void restore();
    void check();
    void accept(const QByteArray& feed);
    void download(const MacRelease& release);
    void fetchPackage(const MacRelease& release);
    void ready(const MacRelease& release);
    void verifyForInstallation(const MacRelease& release);
    void startInstaller(const MacRelease& release);

    Reply configure(const Json& request);
    void applyOptions(const Options& options);
    Reply dismiss();
    Reply advance(const QString& action);

    Defaults& defaults_;
    const qint64 build_;
    const std::function<qint64()> now_;
    Options options_;

    bool started_ = false;
    // Present while updates are enabled.
    std::optional<ReleaseChannel> channel_;
    std::optional<QString> existingTeam_;

    qint64 revision_ = 1;
    Phase phase_ = Phase::disabled;
    UpdateReason reason_ = UpdateReason::unsupported;
    int progress_ = 0;
    // Always newer than the running build.
    std::optional<MacRelease> latest_;
    std::optional<double> idleSince_;
    bool installRequested_ = false;
    bool downloadRequested_ = false;
    bool validating_ = false;

    std::unique_ptr<UpdateFetch> fetch_;
    std::unique_ptr<UpdateInstaller> installer_;
    Timer timer_;
    // Guards the results of the current background step.
    Lifetime step_;
};

} // namespace sollerin
