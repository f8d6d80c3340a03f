/*
 * Takes the process from its arguments to an exit status. The settings are fixed once, errandFor
 * picks a single errand from them, and the switch hands over to a headless command or to one of
 * the two window run loops.
 */
#include "Sollerin/shell/entry/Entry.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/CommandLine.h"
#include "Sollerin/shell/entry/Commands.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/shell/entry/Windows.h"
#include "Sollerin/voices/ReplyRenderer.h"
#include "platform/core/Bundle.h"

#include <csignal>

namespace sollerin {

int enter(const QStringList& arguments)
{
    // A reader that closes the pipe early would otherwise kill the process. With the signal
    // ignored the write fails instead, and renderFrames, for one, can answer with its own status.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before the switch, since errandFor and the commands read the settings through
    // launchSettings().
    fixLaunchSettings(LaunchSettings(arguments, Bundle::main()));

    switch (errandFor(launchSettings())) {
    case Errand::chromeNotSelected:
        printError("Native Zoom entry unavailable. Select Chrome compatibility explicitly.");
        return exitStatus::usage;
    case Errand::readiness:
        return reportReadiness();
    case Errand::check:
        return checkInstallation();
    case Errand::checkDevices:
        return checkDevices();
    case Errand::voiceRoutingStatus:
        return reportVoiceRouting();
    case Errand::voiceTestPrompt:
        return printVoiceTestPrompt();
    case Errand::meetingStatus:
        return reportMeetingStatus();
    case Errand::frames:
        return renderFrames();
    case Errand::renderReply:
        return renderReplyPCM(LocalHost::divu);
    case Errand::renderZudiva:
        return renderReplyPCM(LocalHost::zudiva);
    case Errand::checkProfileBoundaries:
        return checkProfileBoundaries();
    case Errand::checkLocalVoices:
        return checkLocalVoices();
    case Errand::checkSpeechTiming:
        return checkSpeechTiming();
    case Errand::checkPresentationScreen:
        return checkPresentationScreen();
    case Errand::rehearse:
        return rehearse();
    case Errand::bridgeCommand:
        return passToBridge();
    case Errand::room:
        return runRoom();
    case Errand::launcher:
        return runLauncher();
    case Errand::usageError:
        // Leaves the switch for the usage status below.
        break;
    }
    return exitStatus::usage;
}

} // namespace sollerin
