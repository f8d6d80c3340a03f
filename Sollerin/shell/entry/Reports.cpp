/*
 * Answers two questions about an installation: what it can do, as one JSON line, and whether its
 * parts pass their self-checks, as an exit status. Both start from a Preparation, which draws two
 * preview frames and probes the SDK. The report merges a common set of members with either the
 * practice build's or the full build's. The check instead stops at the first failure and draws the
 * frames again with a second preview that must use the CPU.
 */
#include "Sollerin/audio/routing/CodexVoiceCheck.h"
#include "Sollerin/audio/routing/VoiceDevices.h"
#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/LocalPreview.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/Commands.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/voices/VoiceEngine.h"
#include "Sollerin/zoom/NativeMeeting.h"
#include "platform/core/Try.h"

namespace sollerin {
namespace {

// Draws the scene at 0 and 2.4 seconds and fails unless the pictures differ, so a renderer that
// works but stands still does not pass. TRY hands a failed frame's error straight to the caller.
std::expected<void, CameraFailure> verifyFrames(LocalPreview& preview)
{
    const QImage first = TRY(preview.frame(0));
    const QImage later = TRY(preview.frame(2.4));
    if (first.width() != LocalPreview::width || later.height() != LocalPreview::height || first == later)
        return cameraFailure("No local motion.");
    return {};
}

// What the report and the self-check both start from.
struct Preparation {
    // Initialisers run in the order of declaration, so preview must stay above moves and sdk above
    // kit.
    LocalPreview preview;
    QString sdk = probeSDK();
    bool moves = verifyFrames(preview).has_value();
    bool kit = sdk == sdkVersion;
};

// The system engine must have a voice for this very host; another engine only has to be installed.
bool canSpeak(LocalHost host)
{
    const VoiceEngine engine = resolved(voiceEngineChoice(host));
    return engine == VoiceEngine::system ? AvatarStage::voice(host).has_value() : isInstalled(engine);
}

Json practiceMembers(const Preparation& found)
{
    QStringList packs;
    for (const VoiceEngine engine : {VoiceEngine::qwen, VoiceEngine::kokoro}) {
        if (isInstalled(engine))
            packs.append(voiceEngineWords.word(engine));
    }
    QStringList hosts;
    for (const LocalHost host : localHostWords.cases()) {
        // A host is listed only with both a scene to show and a voice to speak with.
        if (Scene::from(sceneWordOf(host)) && canSpeak(host))
            hosts.append(nameOf(host));
    }
    // One host without a portrait makes the answer false. No portrait is created when the renderer
    // itself is unavailable.
    const bool portraits =
        PortraitRenderer::available() && std::ranges::all_of(localHostWords.cases(), [](LocalHost host) {
            return PortraitRenderer::create(host).has_value();
        });

    return {{"practiceOnly", true},
            {"default", launchSettings().embeddedRuntime || !found.kit ? "personal-chat" : "practice-room"},
            {"editablePersonalHostProfiles", true},
            {"personalProfileChangesAtQuietTurn", true},
            {"personalProfileRenamesZoomRoster", false},
            {"localCharacterStudio", AvatarStage::available()},
            {"localLive2D", portraits},
            {"nativeZoomJoin", false},
            {"nativeListenOnly", false},
            {"appPresentationWindow", true},
            {"extendedDesktop", false},
            {"localPauseRecognition", true},
            {"localSlide", found.kit},
            {"personalChatRequiresZoom", false},
            {"personalChatMode", "ongoing"},
            {"personalChatMinutes", nullptr},
            {"personalChatReplies", nullptr},
            {"localChatClients", QStringList{"codex", "claude"}},
            {"personalChatBridge", LiveVoice::available()},
            {"localSpeechPacks", packs},
            {"installedHosts", hosts}};
}

Json fullMembers(const Preparation& found)
{
    const NativeMeeting::Status join = NativeMeeting::status(false);
    const NativeMeeting::Status listen = NativeMeeting::status(true);
    // Readiness needs both the matching kit and the meeting's own status. The answer limit is 0
    // without them, and 2 when the meeting is ready but names no maximum.
    return {{"default", "native-mac"},
            {"nativeZoomJoin", found.kit && join.ready},
            {"nativeZoomReason", join.reason},
            {"nativeListenOnly", found.kit && listen.ready},
            {"nativeListenReason", listen.reason},
            {"chromeRequiresSelection", true},
            {"chromeFilesPresent", companionPresent()},
            {"localSDKMaxAnswers", found.kit && sdkChatInstalled() ? 10 : 0},
            {"nativeZoomMaxAnswers", found.kit && join.ready ? join.maxTurns.value_or(2) : 0},
            {"codexVoiceBundled", CodexVoiceCheck::installed()},
            {"chatGPTVoiceSetup", true},
            {"chatGPTVoiceConnected", false},
            {"localCodexVoiceInstalled", LiveVoice::available()},
            {"sharedSoundOutputAvailable", LiveVoice::safeOutput(LiveVoice::Audience::presentation).has_value()},
            {"physicalOutputAvailable", LiveVoice::safeOutput(LiveVoice::Audience::thisMac).has_value()}};
}

bool codesAndNumbersHold()
{
    // Spaces and hyphens are dropped from a meeting number, so "123 456-789" gives nine digits.
    // Eight digits, twelve digits and a number with a query attached must be refused, as must a
    // code that looks like a path.
    return LiveVoice::validCode("0123456789AB") && !LiveVoice::validCode("../bad-folder") &&
           roomNumber("123 456-789") == "123456789" && !roomNumber("123456789?pwd=secret") && !roomNumber("12345678") &&
           !roomNumber("123456789012");
}

bool chromeNeedsSelection()
{
    const QStringList plain = {launchSettings().entry, "--zoom-seat", "--prepare-preview"};
    // Empty arguments must not select Chrome, and a bare "--prepare" must yield no preview
    // arguments. Once Chrome is chosen, the avatar option adds exactly one argument to the plain
    // list.
    return selectedRoute({}) != Route::chrome && !previewArguments(selectedRoute({"--prepare"}), {.avatar = true}) &&
           previewArguments(Route::chrome, {}) == plain &&
           previewArguments(Route::chrome, {.avatar = true}) == plain + QStringList{"--divu-avatar"};
}

bool previewPacingHolds()
{
    // Critical heat or reduced motion must give no interval at all, while low power, or true as
    // the first argument, must give 0.5.
    return !LocalPreview::interval(false, {.thermalState = ThermalState::critical}) &&
           !LocalPreview::interval(false, {.reduceMotion = true}) && LocalPreview::interval(true, {}) == 0.5 &&
           LocalPreview::interval(false, {.lowPower = true}) == 0.5;
}

} // namespace

int reportReadiness()
{
    const auto application = makeApplication(Surface::offscreen);
    // Made after the application, because its initialisers already draw frames.
    const Preparation found;
    const Json common = {{"renderer", found.preview.engine()},
                         {"localPreview", found.moves},
                         {"zoomSDK", found.sdk},
                         {"sdkEmbedded", found.kit},
                         {"sdkOfflineProbe", found.kit},
                         {"localSDKVoiceTest", found.kit && sdkChatInstalled()},
                         {"offlineRehearsalInstalled", found.kit && rehearsalInstalled()},
                         {"nativeScreenShare", false},
                         {"nativeRecording", false},
                         {"voiceRequiresStart", true},
                         {"liveEventsVerified", false},
                         {"remoteCompute", false}};
    printBytes(toLine(merged(common, launchSettings().practiceOnly ? practiceMembers(found) : fullMembers(found))));
    return exitStatus::success;
}

int checkInstallation()
{
    const auto application = makeApplication(Surface::offscreen);
    const Preparation found;
    // Only the answer "unavailable" fails here; a different SDK version passes and appears in the
    // printed line.
    if (!found.moves || found.sdk == "unavailable" || !LiveMicrophone::selfTest() || !VoiceDevices::selfTest() ||
        !CodexVoiceCheck::selfTest() || !codesAndNumbersHold() || !chromeNeedsSelection() || !previewPacingHolds())
        return exitStatus::checkFailed;

    LocalPreview software(nullptr);
    if (!verifyFrames(software))
        return exitStatus::checkFailed;
    if (software.engine() != "cpu")
        return exitStatus::wrongRenderer;
    printLine("Native preview verified (" + found.preview.engine() + " and CPU). SDK " + found.sdk +
              ". Chrome requires explicit selection.");
    return exitStatus::success;
}

} // namespace sollerin
