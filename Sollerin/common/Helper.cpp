/*
 * Prepares a command with a fixed environment, so a helper looks for tools in the same places
 * whatever PATH the app itself was started with; launching is left to the caller.
 */
#include "Sollerin/common/Helper.h"

#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Folders.h"

namespace sollerin {

Command helper(const QString& executable, const QStringList& arguments)
{
    Command command{executable, arguments};
    command.environment = {{"PATH", "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
                           {"HOME", folders::home()},
                           {"TMPDIR", folders::temporary()}};
    if (launchSettings().embeddedRuntime)
        command.environment["SL_EMBEDDED_RUNTIME"] = "1";
    return command;
}

} // namespace sollerin
