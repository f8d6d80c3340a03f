#pragma once

#include "platform/core/ChildProcess.h"

namespace sollerin {

struct SandboxProfile {
    // With false, the whole file system is read-only, apart from an empty /tmp of the child's own.
    bool allowsWrites = false;
    // Folders that stay read-only although writes are allowed.
    QStringList readOnly;
};

// The same command, run by bubblewrap. It has no network, sound or camera devices, session sockets or view of other
// processes, cannot read the user's keys, mail or assistant credentials, and dies with us. Terminating or killing the
// resulting child ends everything inside. Without bubblewrap the launch fails.
Command sandboxed(Command command, const SandboxProfile& profile = {});

} // namespace sollerin
