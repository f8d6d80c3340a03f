#pragma once

#include "platform/core/FileDescriptor.h"

#include <QSocketNotifier>
#include <functional>
#include <memory>

// What the desktop session asks of a running application. Main thread.
namespace sollerin {

// Hears that the application was started again. It listens in the user's runtime folder, so there is one for each
// desktop session; without such a folder, or when another process listens already, it does nothing.
class Reopening {
public:
    // True when a running application took the request.
    static bool ask(const QString& name);

    Reopening(const QString& name, std::function<void()> reopen);
    ~Reopening();

private:
    QString path_;
    FileDescriptor listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Logging out, powering off and Ctrl+C end the run loop, so that the application stops in order. A second signal ends
// the process at once.
void exitRunLoopOnSignals();

} // namespace sollerin
