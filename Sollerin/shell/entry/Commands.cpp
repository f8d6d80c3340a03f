/*
 * Carries out the commands that inspect, render or forward, and turns each outcome into an exit
 * status. Commands that need an application make it first and keep it in a local until they
 * return. Results leave through the output helpers as a JSON line, a plain line or raw pixels, and
 * renderFrames and rehearse treat a failed write as a failure of their own.
 */
#include "Sollerin/shell/entry/Commands.h"

#include "Sollerin/audio/check/DeviceCheck.h"
#include "Sollerin/audio/routing/VoiceRoutingReport.h"
#include "Sollerin/audio/routing/VoiceSetup.h"
#include "Sollerin/avatar/LocalPreview.h"
#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "Sollerin/voices/LocalHost.h"
#include "Sollerin/zoom/NativeMeeting.h"

namespace sollerin {
namespace {

constexpr auto bridgeCommandTimeout = 120s;
// Format_ARGB32_Premultiplied takes four bytes a pixel, so rows carry no padding and a whole frame
// is exactly this long.
constexpr qsizetype previewFrameBytes = LocalPreview::width * LocalPreview::height * 4;

std::vector<double> frameTimes()
{
    if (!launchSettings().isExactly("--native-avatar"))
        return {0, 2.4};
    // Tenths run from 0 to 39, giving 0.0 to 3.9 seconds. Dividing a whole number each time keeps
    // rounding errors from adding up.
    std::vector<double> times(40);
    for (std::size_t tenths = 0; tenths < times.size(); ++tenths)
        times[tenths] = double(tenths) / 10.0;
    return times;
}

} // namespace

int checkDevices()
{
    const auto application = makeApplication(Surface::offscreen);
    const bool passed = DeviceCheck::run();
    printBytes(toLine(Json{{"syntheticCheck", passed},
                           {"installedSignedApp", DeviceInstallation::team().has_value()},
                           {"systemDevicesPublished", false}}));
    return passed ? exitStatus::success : exitStatus::deviceCheckFailed;
}

int reportVoiceRouting()
{
    printBytes(toLine(VoiceRoutingReport::inspect().toJson()));
    return exitStatus::success;
}

int printVoiceTestPrompt()
{
    printLine(VoiceSetup::prompt);
    return exitStatus::success;
}

int reportMeetingStatus()
{
    const LaunchSettings& settings = launchSettings();
    if (settings.practiceOnly && !settings.embeddedRuntime)
        printLine(R"({"ready":false,"reason":"Local practice build. No Zoom account or meeting access."})");
    else
        printBytes(toLine(NativeMeeting::status(settings.isExactly("--listen-status")).json()));
    return exitStatus::success;
}

int renderFrames()
{
    const auto application = makeApplication(Surface::offscreen);
    const auto scene =
        Scene::from(sceneWordOf(launchSettings().isExactly("--zudiva-frames") ? LocalHost::zudiva : LocalHost::divu));
    if (!scene)
        return exitStatus::usage;

    LocalPreview preview;
    for (const double seconds : frameTimes()) {
        // A failed render becomes a null image, which stays null through the conversion and has a
        // size of 0, so the check below catches it before any pixels are read. Frames already
        // written stay in the output, so a reader must heed the exit status.
        const QImage frame =
            preview.frame(seconds, *scene).value_or(QImage()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (frame.sizeInBytes() != previewFrameBytes || !printBytes({frame.constBits(), previewFrameBytes}))
            return exitStatus::frameFailed;
    }
    return exitStatus::success;
}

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
    // The helper is started only if the probe answers with exactly sdkVersion.
    if (probeSDK() != sdkVersion)
        return exitStatus::kitMissing;
    Command command = helper(launchSettings().sdkHelper, launchSettings().args);
    // The helper writes straight to this process's output, and its own status is passed on below;
    // kitMissing stands in when the run gives no result.
    command.output = Command::Stream::inherited;
    const auto run = runBounded(command, {bridgeCommandTimeout});
    return run ? run->status : exitStatus::kitMissing;
}

int checkPresentationScreen()
{
    const auto application = makeApplication(Surface::display);
    const bool passed = application && PresentationScreen::selfTest();
    printLine(passed ? "Presentation screen local checks passed." : "Presentation screen check failed.");
    return passed ? exitStatus::success : exitStatus::screenCheckFailed;
}

} // namespace sollerin
