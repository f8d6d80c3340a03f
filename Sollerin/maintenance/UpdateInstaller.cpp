#include "Sollerin/maintenance/UpdateInstaller.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/maintenance/MacReleaseStorage.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/SerialQueue.h"

#include <QProcessEnvironment>

namespace sollerin {

UpdateInstaller::UpdateInstaller(ReleaseChannel channel, MacRelease expected, QString host, Callbacks callbacks)
    : channel_(std::move(channel))
    , expected_(std::move(expected))
    , host_(std::move(host))
    , callbacks_(std::move(callbacks))
{
}

void UpdateInstaller::start()
{
    if (!callbacks_.valid())
        return fail(UpdateReason::activeSession);
    fetch_.emplace(channel_, [this](const UpdateFetch::Result& feed) { compareFeed(feed); });
}

// A release that the publisher has withdrawn or replaced since it was downloaded is not installed.
void UpdateInstaller::compareFeed(const UpdateFetch::Result& feed)
{
    const auto offered = MacRelease::parse(feed.value_or(QByteArray()), channel_, std::nullopt);
    if (!offered)
        return fail(UpdateReason::unverified);
    if (*offered != expected_)
        return fail(UpdateReason::stale);
    stagingLock_ = MacReleaseStorage::lockStaging();
    if (!stagingLock_ || !callbacks_.valid())
        return fail(UpdateReason::activeSession);
    runInBackground(std::bind_front(MacReleaseStorage::stage, expected_, channel_, host_),
                    lifetime_.guard([this](bool staged) { commit(staged); }));
}

void UpdateInstaller::commit(bool staged)
{
    const bool allowed = callbacks_.valid();
    const bool swapped = staged && allowed && MacReleaseStorage::swap(host_);
    const UpdateReason reason = staged && !allowed ? UpdateReason::activeSession : UpdateReason::unverified;
    // The window keeps working while the old application is deleted; what follows waits for the deletion. The staging
    // lock goes with it, so that no other install can stage into the folder before it is gone, even once this
    // installer is.
    runInBackground([discard = callbacks_.discardStaged, host = host_, lock = std::move(stagingLock_),
                     done = lifetime_.guard([this, swapped, reason] { finish(swapped, reason); })]() mutable {
        discard(host);
        lock.close();
        postToMain(std::move(done));
    });
}

void UpdateInstaller::finish(bool swapped, UpdateReason reason)
{
    if (swapped)
        notify(callbacks_.committed);
    else
        fail(reason);
}

bool relaunchAfterExit(const QString& bundle)
{
    Command command{
        .executable = "/bin/sh",
        .arguments = QStringList{"-c", R"(read -r _; exec "$0" "$@" </dev/null)", Bundle(bundle).program("Sollerin")} +
                     launchSettings().args,
        .directory = "/",
        .input = Command::Stream::pipe};
    const auto environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        command.environment[name] = environment.value(name);

    auto waiter = ChildProcess::launch(command);
    if (!waiter)
        return false;
    // Our end of the pipe is left open on purpose: the kernel closes it when we exit, which is what the shell awaits.
    waiter->input.release();
    std::move(*waiter).detach();
    return true;
}

} // namespace sollerin
