/*
 * Works out what this launch is for: where the runtime lies, which Node to run, and which modes
 * the command line asks for. The constructor derives it all from the arguments and the bundle.
 * launchSettings() hands out one object for the process, which has no arguments until
 * fixLaunchSettings() puts the real ones in. That replacement takes no lock, so it belongs before
 * other threads read the settings.
 */
#include "Sollerin/common/LaunchSettings.h"

#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"

namespace sollerin {
namespace {

std::optional<QString> findNode()
{
    for (const char* path : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/usr/bin/node"}) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

LaunchSettings& processSettings()
{
    // Never deleted, so the settings stay readable while other static objects are destroyed at
    // exit.
    static auto& settings = *new LaunchSettings({}, Bundle::main());
    return settings;
}

} // namespace

const QStringList LaunchSettings::roomChecks = {"--check-panel-ui",        "--check-updates-ui", "--check-remove-ui",
                                                "--check-stage-prompt-ui", "--check-access-ui",  "--check-handover-ui",
                                                "--check-personal-ui",     "--check-room-ui",    "--check-room-slide",
                                                "--check-room-controls"};

const QStringList LaunchSettings::voiceSetupFlags = {"--voice-routing", "--voice-routing-status", "--voice-test-prompt",
                                                     "--check-voice-routing-ui"};

bool isSessionCode(const QString& text)
{
    return matchesWhole(text, "[0-9A-F]{12}");
}

LaunchSettings::LaunchSettings(QStringList arguments, const Bundle& bundle)
    : args(std::move(arguments))
{
    embeddedRuntime = boolAt(bundle.info(), "SLEmbeddedRuntime").value_or(false);
    practiceOnly = boolAt(bundle.info(), "SLPracticeOnly").value_or(false);

    // Depends on embeddedRuntime, which therefore has to be read first.
    root = embeddedRuntime ? bundle.resource("LocalRuntime")
                           : folders::home() + "/Documents/QuorvaneStudio/apps/parley-desk/mac-companion";
    entry = runtimeFile("launch.mjs");
    rehearsal = runtimeFile("desktop/native-rehearsal.mjs");
    sdkHelper = bundle.program("SollerinZoomBridge");
    nodePath = findNode();

    personalPresentation = practiceOnly && isExactly("--personal-presentation");
    backgroundLaunch = practiceOnly && isExactly("--background");
    // A room check counts only when it is the sole argument.
    checkingRoom = args.size() == 1 && roomChecks.contains(args.first());

    testingVoiceSetup = isExactly("--check-voice-routing-ui");
    testingMeetingUI = isExactly("--check-meeting-ui");
    testingRecordingUI = isExactly("--check-recording-ui");
    testingConversationUI = isExactly("--check-conversation-ui");
    testingListenUI = isExactly("--check-listen-ui");
    testingListenStatusUI = isExactly("--check-listen-status-ui");
    testingExcerptUI = isExactly("--check-excerpt-ui");
    testingLongSDKUI = isExactly("--check-long-sdk-ui");
    // Goes from narrow to wide: --check-long-sdk-ui also turns on the SDK, live and offscreen
    // flags, so this order matters.
    testingSDKUI = testingLongSDKUI || isExactly("--check-sdk-ui");
    testingUI = isExactly("--check-rehearsal-ui");
    testingLiveUI = testingSDKUI || isExactly("--check-live-ui");
    offscreen = isExactly("--check-profile-boundaries") || isExactly("--check-ui") || checkingRoom ||
                testingVoiceSetup || testingUI || testingLiveUI || testingMeetingUI || testingRecordingUI ||
                testingConversationUI || testingListenUI || testingExcerptUI || testingListenStatusUI;

    const auto opensSession = [this](const QString& option) {
        // value() gives an empty string past the end, so too few arguments simply fail to match.
        return args.value(0) == option && isSessionCode(args.value(1));
    };
    nativeListen = args.size() == 2 && opensSession("--native-listen");
    nativeMeeting = args.size() == 2 && opensSession("--native-meeting");
    presentingSound = args.size() == 3 && opensSession("--codex-voice") && args[2] == "--present-sound";
    // Looks only at the tail, so it can be true without sdkConversation; both hold for
    // --codex-voice 0123456789AB --sdk-test --turn-limit 5.
    explicitPracticeLimit = args.size() == 5 && args[3] == "--turn-limit" && matchesWhole(args[4], "[2-9]|10");
    sdkConversation =
        (args.size() == 3 || explicitPracticeLimit) && opensSession("--codex-voice") && args[2] == "--sdk-test";
}

const LaunchSettings& launchSettings()
{
    return processSettings();
}
void fixLaunchSettings(LaunchSettings settings)
{
    // Assigns into the existing object, so references handed out earlier show the new values.
    processSettings() = std::move(settings);
}

} // namespace sollerin
