#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "tests/support/InstalledApp.h"

#include <QDirIterator>

// The launcher's private meeting panel against a scripted bridge in place of ours, which cannot join.

namespace sollerin {
namespace {

// Says its first line at once and each further one after a line from the panel, which it keeps in the session folder.
constexpr auto scriptedBridge = R"(
import { appendFileSync } from "node:fs";
import { createInterface } from "node:readline";
const [command, , folder] = process.argv.slice(2);
const state = (members) => JSON.stringify({ event: "state", message: "Scripted meeting bridge", ...members });
const script = {
  status: [{ ready: true, reason: "Ready" }],
  "listen-status": [{ ready: true, reason: "Ready" }],
  run: [
    state({ action: "join", hostRecordingChoice: true, maxTurns: 3 }),
    state({ action: "confirm", turn: "one", turnLimit: 3, completed: 0, chatSuffix: "ab12" }),
    state({ final: true, message: "Left the meeting." }),
  ],
  listen: [
    state({ listenOnly: true, action: "retry" }),
    state({ listenOnly: true, action: "review", draftID: "0A1B2C3D-0000-4000-8000-00000000000F",
            draftText: "We discussed timing. Let’s agree on the next steps before Friday." }),
    state({ listenOnly: true, final: true, message: "Left the meeting." }),
  ],
}[command];
// A bridge ends its output after its final state.
const say = (line) => {
  console.log(typeof line === "string" ? line : JSON.stringify(line));
  if (!script.length) process.exit();
};
say(script.shift());
for await (const line of createInterface({ input: process.stdin })) {
  appendFileSync(folder + "/../received-lines", line + "\n");
  say(script.shift());
}
)";

// Copies the installed runtime's desktop scripts into `folder`, with the scripted bridge in place of ours, and returns
// the installed folder that the copy stands in for.
QString scriptedDesktop(const QTemporaryDir& folder)
{
    const QString ours = InstalledApp::bundlePath() + "/Contents/Resources/LocalRuntime/desktop";
    for (QDirIterator file(ours, QDir::Files); file.hasNext();) {
        file.next();
        QFile::copy(file.filePath(), folder.filePath(file.fileName()));
    }
    QFile::remove(folder.filePath("native-meeting.mjs"));
    writeTestFile(folder.filePath("native-meeting.mjs"), scriptedBridge);
    return ours;
}

// The lines that the panel wrote to the bridge.
Json received()
{
    Json lines = Json::array();
    for (const auto& line : readFile(folders::caches() + "/received-lines", 4096).value_or("").split('\n')) {
        if (!line.isEmpty())
            lines.push_back(parseJson(line).value_or(nullptr));
    }
    return lines;
}

TEST(NativeSession, JoinsOnlyWithConsentAndSharesOnlyTheSelectedWords)
{
    InstalledApp::install(true);
    const QTemporaryDir desktop;
    const QString replaced = scriptedDesktop(desktop);
    InstalledApp app({.full = true, .folderInPlaceOf = {{desktop.path(), replaced}}});

    ASSERT_TRUE(app.press("Live Zoom"));
    ASSERT_TRUE(app.shows("Confirm only if you’re the sole host"));
    saveScreenshot("native-join");
    ASSERT_TRUE(app.press("I agree to share my questions with the chat I pair."));
    ASSERT_TRUE(app.press("Confirm & join"));
    ASSERT_TRUE(app.shows("0/3 answered"));
    saveScreenshot("native-turn");
    ASSERT_TRUE(app.press("Grant this turn"));
    ASSERT_TRUE(app.shows("No automatic replay."));
    EXPECT_EQ(received(),
              (Json{{{"action", "join"}, {"chatConsent", "yes"}, {"allowHostRecording", "no"}, {"turnLimit", "2"}},
                    {{"action", "confirm"}, {"turn", "one"}}}));
    ASSERT_TRUE(app.press("Done"));

    QFile::remove(folders::caches() + "/received-lines");
    ASSERT_TRUE(app.press("Listen only"));
    ASSERT_TRUE(app.shows("Divu has no microphone or camera in this mode."));
    saveScreenshot("native-listen");
    ASSERT_TRUE(app.press("Listen again"));
    ASSERT_TRUE(app.shows("Private transcript · On this Mac"));
    saveScreenshot("native-excerpt");
    ASSERT_TRUE(app.press("Discard & continue"));
    ASSERT_TRUE(app.shows("No automatic replay."));
    EXPECT_EQ(received(), (Json{{{"action", "retry"}},
                                {{"action", "discard"}, {"draftID", "0A1B2C3D-0000-4000-8000-00000000000F"}}}));
}

// A bridge that dies ends its output without a final state, so the panel cannot confirm how the meeting was left.
TEST(NativeSession, AKilledBridgeEndsTheSessionUnconfirmed)
{
    InstalledApp::install(true);
    const QTemporaryDir desktop;
    const QString replaced = scriptedDesktop(desktop);
    InstalledApp app({.full = true, .folderInPlaceOf = {{desktop.path(), replaced}}});
    const auto join = [&] {
        return app.press("Live Zoom") && app.press("I agree to share my questions with the chat I pair.") &&
               app.press("Confirm & join") && app.shows("0/3 answered");
    };
    ASSERT_TRUE(join());
    const auto bridges = processesWith("native-meeting.mjs");
    ASSERT_FALSE(bridges.empty());
    for (const pid_t pid : bridges)
        kill(pid, SIGKILL);

    EXPECT_TRUE(app.shows("The native connection could not be confirmed."));
    EXPECT_TRUE(app.shows("Check the participant list before trying again. No automatic replay."));
    saveScreenshot("native-bridge-killed");
    ASSERT_TRUE(app.press("Done"));
    EXPECT_TRUE(join());
}

} // namespace
} // namespace sollerin
