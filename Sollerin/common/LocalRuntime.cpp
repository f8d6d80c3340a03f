/*
 * Decides which parts of the local runtime can be used, runs the meeting bridge's probe and the
 * offline rehearsal, and turns launcher choices into values for the rest of the program. The
 * installed checks look at files without starting a process; the probe and the rehearsal start a
 * child and share one path, which bounds its time and output and accepts its reply only if a
 * predicate holds. Paths come from launchSettings(), so they are right only once the entry has
 * fixed those settings.
 */
#include "Sollerin/common/LocalRuntime.h"

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace sollerin {
namespace {

constexpr auto rehearsalTimeout = 115s;
constexpr qsizetype maxRehearsalBytes = 1024;
constexpr qsizetype maxProbeBytes = 65'536;

// Without a Node.js path this fails whatever the files, since the scripts need it. runRehearsal()
// relies on that when it dereferences nodePath.
bool hasRuntimeFiles(const QStringList& files)
{
    return launchSettings().nodePath && std::ranges::all_of(files, [](const QString& file) {
               return isReadableFile(launchSettings().runtimeFile(file));
           });
}

// The companion looks for the same names on the same path.
bool hasBrowser()
{
    // The empty command is built only for its environment: the search uses the PATH a child would
    // get, not this process's own.
    const QStringList folders = helper({}, {}).environment["PATH"].split(':');
    return std::ranges::any_of(std::array{"google-chrome", "chromium", "chromium-browser"}, [&](const char* name) {
        return !QStandardPaths::findExecutable(name, folders).isEmpty();
    });
}

// The comparisons name true and false outright, so a missing member fails too; "canJoin" must be
// present and false.
bool isOfflineKit(const Json& reply)
{
    return textAt(reply, "sdk") == sdkVersion && boolAt(reply, "callback") == true &&
           textAt(reply, "eventSource") == "synthetic" && boolAt(reply, "mediaInterfaces") == true &&
           boolAt(reply, "canJoin") == false;
}

bool isCompleteRehearsal(const Json& result)
{
    return boolAt(result, "offline") == true && boolAt(result, "scripted") == true && boolAt(result, "live") == false &&
           integerAt(result, "recognized") == 2 && integerAt(result, "turns") == 2 &&
           integerAt(result, "verifiedResets") == 2 && integerAt(result, "frames") == 2 &&
           integerAt(result, "pcmBytes") >= 1 && boolAt(result, "muted") == true &&
           boolAt(result, "handRaised") == false;
}

// The output of a child that succeeded and wrote one object that `accepts`.
std::optional<QByteArray> acceptedOutput(const Command& command, const RunLimits& limits, bool (*accepts)(const Json&))
{
    const auto run = runBounded(command, limits);
    // A non-zero exit status rejects the run before its output is parsed.
    const auto reply = run && run->status == 0 ? parseJsonObject(run->output) : std::nullopt;
    // The child's own bytes are returned, not a re-encoded object.
    return reply && accepts(*reply) ? std::optional(run->output) : std::nullopt;
}

} // namespace

QString probeSDK(Seconds timeout)
{
    const QString& bridge = launchSettings().sdkHelper;
    // "absent" means no file at that path; a bridge that exists but fails, times out or answers
    // unexpectedly gives "unavailable".
    if (!QFileInfo::exists(bridge))
        return "absent";
    return acceptedOutput(helper(bridge, {"--probe"}), {timeout, maxProbeBytes}, isOfflineKit) ? sdkVersion
                                                                                               : "unavailable";
}

std::optional<QByteArray> runRehearsal()
{
    const LaunchSettings& settings = launchSettings();
    // The file checks come first because the probe starts a process and may block.
    if (!rehearsalInstalled() || executablePath().isEmpty() || probeSDK() != sdkVersion)
        return std::nullopt;
    return acceptedOutput(helper(*settings.nodePath, {settings.rehearsal, executablePath()}),
                          {rehearsalTimeout, maxRehearsalBytes}, isCompleteRehearsal);
}

bool voiceBridgeInstalled()
{
    return hasRuntimeFiles({"desktop/native-live.mjs"});
}

bool sdkChatInstalled()
{
    return voiceBridgeInstalled() && isExecutableFile(launchSettings().sdkHelper) &&
           hasRuntimeFiles({"desktop/sdk-conversation.mjs", "desktop/zoom-packets.mjs", "desktop/offline-zoom.mjs"});
}

bool rehearsalInstalled()
{
    return isExecutableFile(launchSettings().sdkHelper) &&
           isExecutableFile(launchSettings().runtimeFile("transcription/recognizer")) &&
           hasRuntimeFiles({"desktop/native-rehearsal.mjs", "desktop/zoom-packets.mjs", "desktop/offline-zoom.mjs",
                            "synthesize.mjs", "pairing/turns.mjs", "transcription/transcribe.mjs"});
}

bool companionPresent()
{
    return hasRuntimeFiles({"launch.mjs", "open-controls.mjs", "zoom-web-floor.mjs"}) && hasBrowser();
}

std::optional<QString> roomNumber(QString text)
{
    // For example, "123-456 7890" becomes "1234567890", whose 10 digits pass; eight digits or a
    // letter give no number.
    text.remove(' ').remove('-');
    return matchesWhole(text, "[0-9]{9,11}") ? std::optional(text) : std::nullopt;
}

std::optional<Route> routeFromIndex(int index)
{
    // The range check must precede the cast. Index 0 is native and 1 is chrome, so the order of
    // Route's enumerators matters here.
    return index == 0 || index == 1 ? std::optional(static_cast<Route>(index)) : std::nullopt;
}

Route selectedRoute(const QStringList& arguments)
{
    // The flag counts at any position; without it the route is native.
    return arguments.contains("--chrome-fallback") ? Route::chrome : Route::native;
}

std::optional<QStringList> previewArguments(Route route, PreviewOptions options)
{
    if (route == Route::native)
        return std::nullopt;
    QStringList arguments = {launchSettings().entry, "--zoom-seat", "--prepare-preview"};
    if (options.avatar)
        arguments.append("--divu-avatar");
    return arguments;
}

} // namespace sollerin
