#include "Sollerin/shell/entry/Entry.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/CommandLine.h"
#include "Sollerin/shell/entry/Commands.h"
#include "Sollerin/shell/entry/Output.h"
#include "platform/core/Bundle.h"

#include <csignal>

namespace sollerin {

int enter(const QStringList& arguments)
{
    std::signal(SIGPIPE, SIG_IGN);
    fixLaunchSettings(LaunchSettings(arguments, Bundle::main()));

    switch (errandFor(launchSettings())) {
    case Errand::chromeNotSelected:
        printError("Native Zoom entry unavailable. Select Chrome compatibility explicitly.");
        return exitStatus::usage;
    case Errand::rehearse:
        return rehearse();
    case Errand::bridgeCommand:
        return passToBridge();
    default:
        return exitStatus::usage;
    }
}

} // namespace sollerin
