/*
 * Keeps the lease on a pair of devices and decides whether the pair may still be used. A lease
 * enters through set(), which grants, renews or ends it, and live() is the gate for using the
 * route under it. Losses go through record(), which keeps the first and, on a bus with a confirmed
 * client, also breaks the bus. A verification can take long enough for the lease to lapse, so
 * live() is often asked on both sides of it. shutdown() closes the turns and gives the claim back
 * last.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"

#include "Sollerin/audio/BlackHoleBuffer.h"
#include "Sollerin/audio/BlackHoleIO.h"
#include "Sollerin/audio/DeviceSelection.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/system/Permissions.h"

namespace sollerin {

BlackHoleAudioBus::Backend::Backend()
    : current(BlackHoleRoutes::current)
    , peer(&BlackHoleRoutes::peer)
    , permitted([] { return permissionStatus(Permission::microphone) == PermissionStatus::authorized; })
    , open(BlackHoleIO::open)
    , claim(BlackHoleAudioBus::claim)
    , zoomPair(&BlackHoleRoutes::verifiedZoomDuplexPeer)
    , clock(uptimeNanoseconds)
{
}

BlackHoleAudioBus::BlackHoleAudioBus(Backend hardware, BlackHoleRoutes routes,
                                     std::optional<AudioProcessId> confirmedClient)
    : hardware_(std::move(hardware))
    , routes_(routes)
    , confirmedClient_(confirmedClient)
{
}

BlackHoleAudioBus::~BlackHoleAudioBus()
{
    shutdown();
}

std::shared_ptr<BlackHoleAudioBus> BlackHoleAudioBus::create(Backend hardware)
{
    const auto routes = hardware.current();
    if (!routes || !routes->distinct())
        return nullptr;
    return std::shared_ptr<BlackHoleAudioBus>(new BlackHoleAudioBus(std::move(hardware), *routes, std::nullopt));
}

std::shared_ptr<BlackHoleAudioBus> BlackHoleAudioBus::confirmedZoomPair(Backend hardware)
{
    // This first verification has no time limit, and it leaves the client's digest cached for those that do.
    const auto routes = hardware.current();
    // The client verified here is fixed for the life of the bus; another one on the route later is
    // a loss, not a change of client.
    const auto zoom = routes && routes->distinct() ? hardware.zoomPair(*routes) : std::nullopt;
    if (!zoom || zoom == AudioProcessId::none)
        return nullptr;
    return std::shared_ptr<BlackHoleAudioBus>(new BlackHoleAudioBus(std::move(hardware), *routes, zoom));
}

bool BlackHoleAudioBus::available()
{
    return BlackHoleRoutes::current().has_value();
}

std::function<void()> BlackHoleAudioBus::claim()
{
    auto lock = lockPrivateFolder(folders::privateRuntime());
    if (!lock)
        return {};
    return [folder = std::make_shared<FileDescriptor>(std::move(*lock))] { folder->close(); };
}

std::optional<BlackHoleAudioBus::ZoomRoute> BlackHoleAudioBus::confirmedZoomRoute() const
{
    return confirmedClient_ ? std::optional(ZoomRoute{routes_, *confirmedClient_}) : std::nullopt;
}

bool BlackHoleAudioBus::set(std::string_view selector, const QByteArray& data)
{
    const auto lock = hold();
    const auto record = driver::leaseOf(data);
    if (selector != driver::leaseSelector || !record)
        return false;
    // Expiry does not clear lease_, so until its own token sends a zero mask, a request with
    // another token is refused.
    if (!lease_)
        return grantLease(*record);
    if (record->token != lease_->token)
        return false;
    if (record->mask != 0)
        return renewLease(*record);
    shutdown();
    return true;
}

bool BlackHoleAudioBus::grantLease(const driver::LeaseRecord& record)
{
    if (broken_ || record.mask == 0 || !routeHolds(Check::full))
        return false;
    // The claim comes after the checks, so a refusal by them has nothing to give back.
    release_ = hardware_.claim();
    if (!release_)
        return false;
    lease_ = record;
    expires_ = hardware_.clock() + leaseLife;
    return true;
}

bool BlackHoleAudioBus::renewLease(const driver::LeaseRecord& record)
{
    // The record must equal the held one, so a renewal cannot alter the lease. live() is asked
    // again because the verification may outlast it.
    if (!live() || record != lease_ || (confirmedClient_ && !zoomIsCurrent(Check::full)) || !live())
        return false;
    // Renewed at 5000 ms, the lease ends at 6100, and at exactly 6100 live() already refuses it.
    expires_ = hardware_.clock() + leaseLife;
    return true;
}

std::optional<QByteArray> BlackHoleAudioBus::read(std::string_view selector)
{
    const auto lock = hold();
    if (selector != driver::holderSelector || !live())
        return std::nullopt;
    return driver::bytesOf(*lease_);
}

std::optional<AudioDeviceId> BlackHoleAudioBus::endpoint(std::string_view name)
{
    const auto lock = hold();
    if (!live() || !routeHolds(Check::statusOnly) || (name != "mic" && name != "speaker"))
        return std::nullopt;
    return name == "mic" ? routes_.mic : routes_.speaker;
}

bool BlackHoleAudioBus::running(AudioDeviceId device)
{
    const auto lock = hold();
    const Route route = device == routes_.mic ? Route::mic : Route::speaker;
    return routes_.includes(device) && live() && selects(route) && client(route, Check::statusOnly);
}

std::optional<DeviceLoss> BlackHoleAudioBus::firstLoss()
{
    const auto lock = hold();
    if (recordedLoss_)
        return recordedLoss_;
    for (const Turn* open : openTurns()) {
        if (const auto loss = open->ring->failure())
            return loss;
    }
    return std::nullopt;
}

bool BlackHoleAudioBus::live()
{
    if (broken_ || !lease_)
        return false;
    const Time now = hardware_.clock();
    if (now >= expires_) {
        // Set before observeDeadline(), which keeps a cause that is already there: a lapsed lease
        // is put down to the owner, whatever the window says.
        timing_.deadlineCause = timing_.deadlineCause.value_or(VerificationTiming::DeadlineCause::owner);
        observeDeadline(now, now);
        record(DeviceLoss::audioExpired);
        return false;
    }
    if (!monitoring_)
        return true;
    if (!hardware_.permitted()) {
        record(DeviceLoss::streamPermission);
        return false;
    }

    const auto open = openTurns();
    const auto loss = open.empty() ? std::nullopt : open.front()->ring->checkedFailure();
    if (loss == DeviceLoss::streamDeadline)
        observeDeadline(hardware_.clock(), hardware_.clock());
    if (loss)
        record(*loss);
    return !loss;
}

bool BlackHoleAudioBus::selects(Route route) const
{
    const DeviceSelection leased{lease_ ? lease_->mask : 0};
    return route == Route::mic ? leased.contains(DeviceSelection::mic)
                               : leased.contains(DeviceSelection::speaker) && hardware_.permitted();
}

bool BlackHoleAudioBus::selectsBoth() const
{
    return lease_ && lease_->mask == DeviceSelection::audio.audioMask();
}

bool BlackHoleAudioBus::routeHolds(Check check)
{
    // An unconfirmed bus compares only the pair itself, so `check` makes no difference to it.
    return confirmedClient_ ? zoomIsCurrent(check) : hardware_.current() == routes_;
}

bool BlackHoleAudioBus::zoomIsCurrent(Check check)
{
    constexpr Time statusLife = 20 * millisecond;
    if (!confirmedClient_ || broken_)
        return false;
    const Time started = hardware_.clock();
    if (check == Check::statusOnly && started < statusUntil_)
        return true;
    if (hardware_.current() != routes_) {
        record(DeviceLoss::routeChanged);
        return false;
    }

    const auto peer = hardware_.zoomPair(routes_);
    const Time finished = hardware_.clock();
    ++timing_.count;
    timing_.maximumVerificationMS = std::max(timing_.maximumVerificationMS, milliseconds(started, finished));
    // Windows are counted from the start of the verification, so one that took 150 ms would grant
    // a window that is already over.
    if (finished - started >= windowLife) {
        observeDeadline(started, finished);
        record(DeviceLoss::slowVerification);
        return false;
    }
    if (peer != confirmedClient_) {
        record(DeviceLoss::zoomPeer);
        return false;
    }
    // A verification from 1000 to 1010 ms answers status questions until 1030; one that ends at
    // 1040 does so until 1050, not 1060, because by then the next check is due.
    statusUntil_ = std::min(hardware_.clock() + statusLife, started + checkPeriod);
    verifiedStart_ = started;
    return true;
}

std::optional<AudioProcessId> BlackHoleAudioBus::client(Route route, Check check)
{
    if (!routeHolds(check))
        return std::nullopt;
    return confirmedClient_ ? confirmedClient_ : hardware_.peer(routes_, route == Route::mic);
}

bool BlackHoleAudioBus::stillServes(Route route, AudioProcessId peer)
{
    // The verification takes time, in which the lease may lapse.
    return live() && selects(route) && client(route, Check::full) == peer && live();
}

void BlackHoleAudioBus::note(DeviceLoss loss)
{
    // firstLoss() also looks at the open rings, so a failure that a ring already holds wins over
    // `loss`.
    recordedLoss_ = firstLoss().value_or(loss);
}

void BlackHoleAudioBus::record(DeviceLoss loss)
{
    note(loss);
    invalidateConfirmation();
}

void BlackHoleAudioBus::invalidateConfirmation()
{
    // Only a confirmed bus breaks here; an unconfirmed one keeps its turns and its lease.
    if (!confirmedClient_)
        return;
    broken_ = true;
    monitoring_ = false;
    session_.reset();
    finished_.reset();
    statusUntil_ = 0;
    verifiedStart_.reset();
    // The turns stay in their slots with failed rings; closeTurn() or shutdown() still has to stop
    // the streams.
    for (const Turn* open : openTurns())
        open->ring->fail(DeviceLoss::streamInterrupted);
}

void BlackHoleAudioBus::shutdown()
{
    const auto open = openTurns();
    if (const auto loss = open.empty() ? std::nullopt : open.front()->ring->lossAtClose()) {
        if (loss == DeviceLoss::streamDeadline)
            observeDeadline(hardware_.clock(), hardware_.clock());
        note(*loss);
    }
    // Both rings are cleared and counted before either stream is stopped, so a slow stop of one
    // does not hold up the other.
    for (const Turn* closing : open)
        retire(*closing);
    for (const Turn* closing : open) {
        if (!closing->stop()) {
            note(DeviceLoss::streamClose);
            // Set here because invalidateConfirmation() leaves an unconfirmed bus usable, and
            // grantLease() must refuse devices that may not have stopped.
            broken_ = true;
        }
    }
    turns_ = {};

    // This leaves a confirmed bus broken even after an orderly release, so it takes at most one
    // lease in its life, while an unconfirmed bus can be leased again.
    invalidateConfirmation();
    finished_.reset();
    lease_.reset();
    // Last, since the claim keeps other processes off the pair until the streams have been told to
    // stop. Emptying release_ first means that a second shutdown() releases nothing.
    if (const auto release = std::exchange(release_, {}))
        release();
}

} // namespace sollerin
