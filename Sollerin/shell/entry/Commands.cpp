#include "Sollerin/shell/entry/Commands.h"

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/shell/entry/Output.h"

namespace sollerin {
namespace {

constexpr auto bridgeCommandTimeout = 120s;

} // namespace

int rehearse()
{
    const auto result = runRehearsal();
    if (result && printBytes(*result))
        return exitStatus::success;
    printError("Offline rehearsal incomplete. Check the SDK kit and local speech installation.");
    return exitStatus::kitMissing;
}

int passToBridge()
{
    if (probeSDK() != sdkVersion)
        return exitStatus::kitMissing;
    Command command = helper(launchSettings().sdkHelper, launchSettings().args);
    command.output = Command::Stream::inherited;
    const auto run = runBounded(command, {bridgeCommandTimeout});
    return run ? run->status : exitStatus::kitMissing;
}

} // namespace sollerin
