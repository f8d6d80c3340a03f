/*
 * Carries an update from the feed check to the installer, as a state machine around `phase_`.
 * `check` fetches the feed, `accept` decides whether it offers something newer, `download` prefers
 * a cached package to the network, and `ready` either waits or goes on to `verifyForInstallation`
 * and `startInstaller`. Slow steps report back through `step_` or `fetch_`, and `abandonStep`
 * drops both before another step begins. Errors in these steps end in `failure`. Settings, the
 * last check, the highest build and the last accepted feed are kept in `Defaults`, from which
 * `restore` rebuilds the offer. `start` must come first, because the steps dereference `channel_`.
 */
#include "Sollerin/maintenance/MacUpdates.h"

#include "Sollerin/common/EditionInfo.h"
#include "Sollerin/maintenance/MacReleaseStorage.h"
#include "Sollerin/maintenance/UpdateInstaller.h"
#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "platform/core/SerialQueue.h"

#include <QCoreApplication>

namespace sollerin {
namespace {

constexpr auto tickInterval = 20s;
constexpr double idleSeconds = 15;
constexpr qint64 checkIntervalSeconds = 86'400;
const QString prefix = "distribution.mac.v1.";

} // namespace

bool MacUpdates::due(const Schedule& schedule)
{
    const auto [last, now, enabled, launch, everyLaunch] = schedule;
    // A last check in the future means that the clock was set back, and counts as due; otherwise
    // checks could stop for a long time. A gap of 86'399 seconds is too short, 86'400 is enough.
    return enabled && now > 0 &&
           (last <= 0 || now < last || now - last >= checkIntervalSeconds || (launch && everyLaunch));
}

MacUpdates::MacUpdates(Defaults& defaults)
    : MacUpdates(defaults, EditionInfo::current().build, [] { return static_cast<qint64>(wallTime()); })
{
}

MacUpdates::MacUpdates(Defaults& defaults, qint64 build, std::function<qint64()> clock)
    : defaults_(defaults)
    , build_(build)
    , now_(std::move(clock))
{
    // Three of the stored switches are negative, so with nothing stored, checking, downloading and
    // installing are automatic and the check at each launch is off. Manual downloading also rules
    // out automatic installing.
    const auto isSet = [this](const char* name) { return defaults_.boolean(prefix + name).value_or(false); };
    options_ = {.autoCheck = !isSet("manualChecks"),
                .checkOnLaunch = isSet("eachLaunch"),
                .autoDownload = !isSet("manualDownload"),
                .autoInstall = !isSet("manualDownload") && !isSet("manualInstall")};
    // The path is the same before and after the swap, so it now leads to the new build.
    relaunch = [] {
        relaunchAfterExit(Bundle::main().path());
        QCoreApplication::exit();
    };
    discardStaged = MacReleaseStorage::discardStaged;
}

// Defined here because the header only declares `UpdateFetch` and `UpdateInstaller`, and
// destroying them needs the complete types.
MacUpdates::~MacUpdates() = default;

qint64 MacUpdates::stored(const char* name) const
{
    return defaults_.integer(prefix + name).value_or(0);
}
void MacUpdates::store(const char* name, const Json& value)
{
    defaults_.set(prefix + name, value);
}

bool MacUpdates::hasBadge() const
{
    // A dismissal holds a build number: dismissing 41 hides 41, but 42 shows the badge again.
    return latest_ && latest_->build > stored("dismissed");
}

void MacUpdates::change(Phase phase, UpdateReason reason)
{
    phase_ = phase;
    reason_ = reason;
    progress_ = isOneOf(phase, Phase::ready, Phase::waiting, Phase::installing) ? 100 : 0;
    touch();
}

void MacUpdates::touch()
{
    // `dispatch` compares a request's revision with this one, so each call here makes requests
    // based on an earlier status stale.
    ++revision_;
    notify(onChange);
}

void MacUpdates::abandonStep()
{
    // Revoking drops the result of a background step. Its callback would have cleared
    // `validating_`, so that is done by hand here.
    step_.revoke();
    fetch_.reset();
    validating_ = false;
    idleSince_.reset();
}

void MacUpdates::failure(UpdateReason reason)
{
    abandonStep();
    installer_.reset();
    // A request does not outlive a failure, so a later automatic check will not act on an old
    // click. `latest_` stays on offer.
    downloadRequested_ = installRequested_ = false;
    change(Phase::failed, reason);
}

void MacUpdates::start()
{
    if (std::exchange(started_, true))
        return;
    const auto channel =
        build_ >= 1 ? ReleaseChannel::of(Bundle::main().info()) : std::unexpected(UpdateReason::unsupported);
    const auto team =
        channel ? MacReleaseStorage::installedTeam(Bundle::main().path()) : std::unexpected(channel.error());
    // `channel_` remains empty on this path, which is how `tick` and `advance` know that updates
    // are off. An unsealed bundle passes: it has no team, but no error either.
    if (!team)
        return change(Phase::disabled, team.error());
    channel_ = *channel;
    existingTeam_ = *team;

    // Build and path are captured as copies, so the background work does not touch this object.
    runInBackground([build = build_, host = Bundle::main().path()] {
        MacReleaseStorage::cleanManagedCache(build);
        MacReleaseStorage::discardAbandoned(host);
    });
    timer_.repeat(tickInterval, [this] { tick(uptime()); });
    restore();

    // Needs `restore` to have filled `latest_`. When no check is due, a cached file of exactly the
    // right size is taken up again, and `download` verifies its signature.
    const auto cached = latest_ && options_.autoDownload ? MacReleaseStorage::package(*latest_) : std::nullopt;
    if (due({.last = stored("checked"),
             .now = now_(),
             .enabled = options_.autoCheck,
             .launch = true,
             .everyLaunch = options_.checkOnLaunch}))
        check();
    else if (cached && MacReleaseStorage::regular(*cached, latest_->bytes))
        download(*latest_);
}

void MacUpdates::restore()
{
    const QByteArray feed = defaults_.bytes(prefix + "verified").value_or(QByteArray());
    // The stored feed is parsed anew, and a missing or damaged one simply offers nothing. Once
    // build 42 is running, a stored feed for 42 is dropped, as 42 is not greater than 42.
    const auto release = MacRelease::parse(feed, *channel_, existingTeam_).value_or(std::nullopt);
    if (release && release->build > build_ && release->build >= stored("highest"))
        latest_ = release;
    change(latest_ ? Phase::available : Phase::idle);
}

void MacUpdates::tick(double now)
{
    if (!channel_ || isWorking() || installing())
        return idleSince_.reset();
    if (due({stored("checked"), now_(), options_.autoCheck}))
        return check();
    if (phase_ != Phase::waiting || !latest_ || !wantsInstall())
        return;

    // The first free tick only notes the time, and one busy tick starts the count again. Free at
    // 100 seconds and still free at 120 makes 20, which is at least 15, so the second tick
    // proceeds.
    if (!canInstall())
        idleSince_.reset();
    else if (!idleSince_)
        idleSince_ = now;
    else if (now - *idleSince_ >= idleSeconds)
        verifyForInstallation(*latest_);
}

void MacUpdates::check()
{
    // Stored before the outcome is known, so that a failed check is not repeated on every tick.
    store("checked", now_());
    abandonStep();
    fetch_ = std::make_unique<UpdateFetch>(*channel_, [this](const UpdateFetch::Result& feed) {
        if (feed)
            accept(*feed);
        else
            failure(feed.error());
    });
    change(Phase::checking);
}

void MacUpdates::accept(const QByteArray& feed)
{
    fetch_.reset();
    const auto parsed = MacRelease::parse(feed, *channel_, existingTeam_);
    if (!parsed)
        return failure(parsed.error());

    // An old feed, replayed, cannot downgrade us, and a build number is never used twice.
    const std::optional<MacRelease>& release = *parsed;
    // With `highest` at 42, a release 41 is refused, and so is a 42 that differs in any field from
    // the 42 in `latest_`. An identical 42 passes.
    if (release &&
        (release->build < stored("highest") || (latest_ && latest_->build == release->build && latest_ != release)))
        return failure(UpdateReason::stale);
    // A request was made for the release on offer at that time and does not carry over to another.
    if (release != latest_)
        installRequested_ = downloadRequested_ = false;
    // A feed without a release is stored too, so that a withdrawn release does not return after a
    // restart.
    defaults_.setBytes(prefix + "verified", feed);

    if (!release || release->build <= build_) {
        latest_.reset();
        return change(Phase::current);
    }
    store("highest", release->build);
    latest_ = release;
    change(Phase::available);
    if (options_.autoDownload || downloadRequested_ || installRequested_)
        download(*release);
}

void MacUpdates::download(const MacRelease& release)
{
    abandonStep();
    // Must follow `abandonStep`, which clears it. Until the callback runs it keeps `isWorking`
    // true, so `tick` and `advance` start nothing else.
    validating_ = true;
    change(Phase::downloading);
    runInBackground(
        [release, key = channel_->key] {
            const auto package = MacReleaseStorage::package(release);
            return package && release.verify(*package, key);
        },
        step_.guard([this, release](bool cached) {
            validating_ = false;
            if (cached)
                ready(release);
            else
                fetchPackage(release);
        }));
}

void MacUpdates::fetchPackage(const MacRelease& release)
{
    const auto showProgress = [this](int percent) {
        // Leaves the revision alone, or every percent would make the requests of the clients
        // stale.
        progress_ = percent;
        notify(onChange);
    };
    fetch_ = std::make_unique<UpdateFetch>(*channel_, release, showProgress,
                                           [this, release](const UpdateFetch::Result& result) {
                                               fetch_.reset();
                                               if (result)
                                                   ready(release);
                                               else
                                                   failure(result.error());
                                           });
}

void MacUpdates::ready(const MacRelease& release)
{
    downloadRequested_ = false;
    if (latest_ != release)
        failure(UpdateReason::stale);
    else if (installRequested_ && canInstall())
        verifyForInstallation(release);
    else if (wantsInstall())
        change(Phase::waiting, UpdateReason::activeSession);
    else
        change(Phase::ready);
}

void MacUpdates::verifyForInstallation(const MacRelease& release)
{
    if (!canInstall())
        return change(Phase::waiting, UpdateReason::activeSession);
    abandonStep();
    validating_ = true;
    change(Phase::waiting);
    runInBackground(
        [release, channel = *channel_, host = Bundle::main().path(), build = build_] {
            // The snapshot is made only for an approved package. If it fails, the step counts as
            // not approved.
            return MacReleaseStorage::approve(release, channel, host) && MacReleaseStorage::snapshot(host, build);
        },
        step_.guard([this, release](bool approved) {
            // Settings, activity and the offer may have changed during the background work, so
            // each is examined again.
            validating_ = false;
            if (!approved)
                failure(UpdateReason::unverified);
            else if (!wantsInstall())
                change(Phase::ready);
            else if (!canInstall())
                change(Phase::waiting, UpdateReason::activeSession);
            else if (latest_ != release)
                failure(UpdateReason::stale);
            else
                startInstaller(release);
        }));
}

void MacUpdates::startInstaller(const MacRelease& release)
{
    // The phase comes first because `valid` requires `installing()`. It reads the current state at
    // each call, while `relaunch` and `discardStaged` are copied as they are now.
    change(Phase::installing);
    installer_ = std::make_unique<UpdateInstaller>(
        *channel_, release, Bundle::main().path(),
        UpdateInstaller::Callbacks{
            .valid = [this, release] { return latest_ == release && installing() && wantsInstall() && canInstall(); },
            .failed = [this](UpdateReason reason) { failure(reason); },
            .committed = relaunch,
            .discardStaged = discardStaged});
    installer_->start();
}

} // namespace sollerin
