#pragma once

#include "Sollerin/maintenance/UpdateFetch.h"

namespace sollerin {

// Installs the one release that was approved: reads the feed again, unpacks and checks the package again, exchanges
// the bundles and starts the new application. Main thread.
class UpdateInstaller {
public:
    struct Callbacks {
        // Whether installing is still wanted and allowed; asked before each stage.
        std::function<bool()> valid;
        // Ends the attempt with the installed application unchanged. It may destroy the installer.
        std::function<void(UpdateReason)> failed;
        // The bundle has been replaced, and this process must make way.
        std::function<void()> committed;
        // Deletes what is left beside `host`, the old application after an exchange. It runs on a thread of its own,
        // since a whole bundle takes a while, and must own everything it uses.
        std::function<void(const QString& host)> discardStaged;
    };

    UpdateInstaller(ReleaseChannel channel, MacRelease expected, QString host, Callbacks callbacks);
    void start();

private:
    void compareFeed(const UpdateFetch::Result& feed);
    void commit(bool staged);
    void finish(bool swapped, UpdateReason reason);
    void fail(UpdateReason reason) const { notify(callbacks_.failed, reason); }

    const ReleaseChannel channel_;
    const MacRelease expected_;
    const QString host_;
    const Callbacks callbacks_;
    FileDescriptor stagingLock_;
    std::optional<UpdateFetch> fetch_;
    Lifetime lifetime_;
};

// Has the bundle's application started, with our arguments and environment, as soon as this process has ended.
bool relaunchAfterExit(const QString& bundle);

} // namespace sollerin
