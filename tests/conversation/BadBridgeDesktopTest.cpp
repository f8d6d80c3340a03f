/*
 * Runs sessions against a bridge script that misbehaves in one chosen way and checks the sentence
 * shown to the user and what remains afterwards. The fixture swaps the process-wide launch
 * settings for a temporary root, startWith writes a common script with the test's own line at its
 * end into that root, and the session then started runs it. The test with the existing folder
 * skips startWith and provides an empty script, because there the refusal comes within start
 * itself.
 */
#include "platform/audio/AudioServer.h"
#include "tests/conversation/SessionFixture.h"
#include "tests/support/speech/Spoken.h"

#include <csignal>

namespace sollerin {
namespace {

// Sessions whose bridge is a few lines of script.
class BadBridge : public SessionFixture {
protected:
    // usual_ is a copy taken by its initialiser, before this body replaces the settings, so the
    // destructor can put them back for later tests.
    BadBridge()
    {
        LaunchSettings settings = usual_;
        settings.root = runtime_.path();
        fixLaunchSettings(settings);
    }
    ~BadBridge() override { fixLaunchSettings(usual_); }

    // The common part reports ready and paired at once, so no chat client has to connect. Each
    // input line is looked up by its action in "on", and an action without a handler is ignored; a
    // test sets handlers there to choose when its fault strikes. The pid goes to a relative path,
    // which nothingIsLeft reads from runtime_, so this relies on the bridge running with that
    // folder as its working directory.
    void startWith(const QByteArray& script)
    {
        writeTestFile(runtime_.filePath("desktop/native-live.mjs"), R"(
            import { writeFileSync } from "node:fs";
            import { createServer } from "node:net";
            import { createInterface } from "node:readline";
            writeFileSync("pid", String(process.pid));
            createServer().listen(process.argv[2] + "/chat.sock");
            const emit = (event, more) => console.log(JSON.stringify({ event, ...more }));
            const id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
            const on = {};
            createInterface({ input: process.stdin }).on("line", (line) => on[JSON.parse(line).action]?.());
            const ask = (text, more) => (emit("queued"), emit("speak", { id, text, ...more }));
            emit("ready");
            emit("paired", { chatId: "codex:1" });
        )" + script);
        make();
        session->start();
    }

    // Signal 0 delivers nothing and only tells whether the process exists. If the pid file is
    // missing or empty, the number is 0, and kill(0, 0) succeeds on the caller's own process
    // group, so the check then fails instead of passing by mistake.
    bool nothingIsLeft() const
    {
        QFile file(runtime_.filePath("pid"));
        file.open(QFile::ReadOnly);
        const pid_t bridge = file.readAll().toInt();
        return folderGoes() && waitUntil([&] {
                   const auto graph = audioGraph();
                   return ::kill(bridge, 0) != 0 && !graph->deviceWithUid("desk-microphone")->running;
               });
    }

private:
    const LaunchSettings usual_ = launchSettings();
    QTemporaryDir runtime_;
};

TEST_F(BadBridge, EndsTheSessionAndLeavesNothingBehindWhileListening)
{
    constexpr auto ended = "The local voice connection ended.";
    constexpr auto changed = "The connection changed. Start a fresh voice session.";
    // "[1]" is valid JSON but no object and counts as a lost connection, while "{}" is an object
    // without an event and counts as a changed one. The third case ignores SIGTERM and writes
    // 16,777,216 characters without a line end, so a polite request to stop is not enough to get
    // rid of it.
    const std::pair<const char*, const char*> cases[] = {
        {"process.kill(process.pid, 'SIGKILL')", ended},
        {"console.log('[1]')", ended},
        {"(process.on('SIGTERM', () => {}), process.stdout.write('x'.repeat(1 << 24)))", ended},
        {"emit('speak', { id, text: 'Out of turn.' })", changed},
        {"console.log('{}')", changed},
        {"emit('continued', { capture: 1 })", "The updated turn could not be verified."},
    };
    for (const auto& [fault, sentence] : cases) {
        // The delay starts when the bridge is told of listening, so the fault falls into the turn
        // and not into the start.
        startWith(QByteArray("on.listening = () => setTimeout(() => ") + fault + ", 100);");
        ASSERT_TRUE(reaches(Phase::ready));
        session->act();
        ASSERT_TRUE(reaches(Phase::finished));
        EXPECT_EQ(message->text(), sentence) << fault;
        EXPECT_TRUE(nothingIsLeft()) << fault;
    }
    // make leaves endReasons alone, so the six cases together must have reported six reasons.
    EXPECT_EQ(endReasons.size(), std::size(cases));
}

TEST_F(BadBridge, NeverGetsADoubtfulReplyOrReceiptThrough)
{
    // The handlers run on the audio action, once something has been said. A count of true is not
    // accepted in place of a number, and the last case never confirms the playback at all, so the
    // session has to give up waiting by itself.
    const std::pair<const char*, const char*> cases[] = {
        {"on.audio = () => ask('See www.example.com')", "Describe the link in words. Web addresses cannot be spoken."},
        {"on.audio = () => ask('Hi.', { pcm48: '' })", "Unexpected audio. Playback stopped."},
        {"on.audio = () => emit('review', { id: 'x', heard: 'a' })", "Couldn’t display a private draft."},
        {"on.audio = () => ask('Hi.'); on.played = () => emit('answered', { count: true })",
         "The reply order changed."},
        {"on.audio = () => ask('Hi.'); on.played = () => emit('interrupted', { count: 1 })",
         "The reply receipt changed. No replay."},
        {"on.audio = () => ask('Hi.')", "Playback confirmation was lost. No automatic replay."},
    };
    for (const auto& [script, sentence] : cases) {
        startWith(script);
        ASSERT_TRUE(reaches(Phase::ready));
        session->act();
        ASSERT_TRUE(reaches(Phase::listening));
        // Named, so that it lives until the end of this pass; a temporary would be gone before the
        // wait below.
        const Talker talker("Hello there");
        ASSERT_TRUE(reaches(Phase::finished));
        EXPECT_EQ(message->text(), sentence) << script;
    }
}

TEST_F(BadBridge, IsNotStartedInAFolderThatAlreadyExists)
{
    writeTestFile(launchSettings().runtimeFile("desktop/native-live.mjs"), {});
    make();
    // The folder name contains the code drawn in make, so the folder can only be put in the way
    // between make and start. The message is then expected without any waiting.
    QDir(folders::caches()).mkdir("sollerin-live-" + session->code);
    session->start();
    EXPECT_EQ(message->text(), "Couldn’t start a private voice session.");
}

} // namespace
} // namespace sollerin
