#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/shell/entry/Windows.h"
#include "Sollerin/shell/launcher/Launcher.h"
#include "platform/system/Session.h"

namespace sollerin {

int runLauncher()
{
    const auto& settings = launchSettings();
    if (settings.sdkConversation && (!sdkChatInstalled() || probeSDK() != sdkVersion))
        return exitStatus::kitMissing;
    const auto application = makeApplication(settings.offscreen ? Surface::offscreen : Surface::display);
    if (!application)
        return exitStatus::noDisplay;

    Launcher launcher;
    exitRunLoopOnSignals();
    launcher.launch();
    const int status = QApplication::exec();

    // A signal ends the run loop without asking the launcher, whose sessions and companion must still be stopped.
    postToMain([&launcher] { launcher.requestQuit(); });
    QApplication::exec();
    return status;
}

} // namespace sollerin
