#include "platform/core/PrivateFiles.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

#include <QClipboard>
#include <csignal>

using namespace sollerin;

namespace {

void killAll(const QByteArray& words)
{
    const auto victims = processesWith(words);
    ASSERT_FALSE(victims.empty()) << words.toStdString();
    for (const pid_t pid : victims)
        kill(pid, SIGKILL);
}

// A conversation that has been handed over to the assistant and is listening.
class Mishaps : public testing::Test {
protected:
    static void SetUpTestSuite() { storePermission(Permission::microphone, PermissionStatus::authorized); }

    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        ASSERT_TRUE(app.press("Connect Codex…"));
        ASSERT_TRUE(app.press("Copy Codex prompt"));
        const QRegularExpression pattern(R"_(instance "(\w+)" and invitation "(\w+)")_");
        QRegularExpressionMatch offer;
        ASSERT_TRUE(
            waitUntil([&] { return (offer = pattern.match(QGuiApplication::clipboard()->text())).hasMatch(); }));
        ASSERT_TRUE(succeeded(
            codex.call("sollerin_chat_connect", {{"instance", offer.captured(1)}, {"invitation", offer.captured(2)}})));
        ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
        ASSERT_TRUE(succeeded(codex.await("mac_handover", {{"action", "listen"}}, {{"ok", true}})));
        ASSERT_TRUE(reaches("listening"));
    }

    // Whatever happened, the application quits in order and leaves no helper behind.
    void TearDown() override
    {
        app.process().terminate();
        EXPECT_EQ(app.process().wait(120s), 0);
        for (const char* helper : {"native-live.mjs", "transcription/recognizer", "speech/local-voice"})
            EXPECT_TRUE(waitUntil([&] { return processesWith(helper).empty(); })) << helper;
    }

    bool reaches(const char* phase)
    {
        return codex.await("channel_status", Json::object(), {{"phase", phase}})["phase"] == phase;
    }

    Reply takeTurn()
    {
        const Talker talker("Can you tell me a story?");
        const Json question = codex.call("chat_next");
        return codex.call("chat_reply",
                          {{"turnId", textAt(question, "turnId")}, {"text", "Yes."}, {"directedToHost", true}});
    }

    void expectSilenceWith(const QString& words)
    {
        EXPECT_TRUE(app.shows(words)) << app.shownText().toStdString();
        EXPECT_TRUE(microphonesClosed());
        saveScreenshot(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    QString processFile(const char* name) { return QString("/proc/%1/%2").arg(app.process().pid()).arg(name); }
    // Qt's shared pool adds a worker, with a wake-up descriptor of its own, whenever all of them are busy, up to one
    // for each core. Under load that bounded warm-up can come late, so the pool's descriptors are not counted.
    qsizetype descriptors()
    {
        const QDir tasks(processFile("task"));
        const auto pooled =
            std::ranges::count_if(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot), [&](const QString& task) {
                return readFile(tasks.filePath(task) + "/comm", 64).value_or(QByteArray()).trimmed() ==
                       "Thread (pooled)";
            });
        return QDir(processFile("fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size() -
               pooled;
    }
    qint64 residentMegabytes() { return readFile(processFile("statm"), 4096)->split(' ').value(1).toLongLong() / 256; }

    InstalledApp app;
    Assistant codex;
};

} // namespace

TEST_F(Mishaps, ThirtyTurnsGrowNeitherMemoryNorDescriptors)
{
    constexpr int warmUpTurns = 4;
    std::vector<qsizetype> open;
    qint64 warmMegabytes = 0;
    for (int turn = 1; turn <= 30; ++turn) {
        ASSERT_EQ(takeTurn()["status"], "accepted") << turn << app.shownText().toStdString();
        ASSERT_TRUE(reaches("listening"));
        open.push_back(descriptors());
        if (turn == warmUpTurns)
            warmMegabytes = residentMegabytes();
    }
    // A single reading may catch a stream or a request half closed, so the lowest of several are compared.
    EXPECT_LE(std::ranges::min(std::span(open).last(warmUpTurns)),
              std::ranges::max(std::span(open).first(warmUpTurns)));
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(residentMegabytes(), warmMegabytes + 30);
#endif
    std::cout << "Descriptors " << open[warmUpTurns] << " to " << open.back() << ", megabytes " << warmMegabytes
              << " to " << residentMegabytes() << '\n';
}

TEST_F(Mishaps, AKilledBridgeEndsTheSession)
{
    killAll("native-live.mjs");
    expectSilenceWith("Connect Codex…");
}

TEST_F(Mishaps, AKilledRecogniserClosesTheMicrophone)
{
    killAll("transcription/recognizer");
    const Talker talker("Can you tell me a story?");
    expectSilenceWith("Mic off. Choose Try again");
}

// The speech worker is started again for the next reply, so the conversation carries on.
TEST_F(Mishaps, AKilledSpeechWorkerSpeaksTheNextReplyAgain)
{
    ASSERT_EQ(takeTurn()["status"], "accepted");
    ASSERT_TRUE(reaches("listening"));
    // The worker runs in a sandbox, whose processes carry its path too.
    const auto sandboxed = processesWith("speech/local-voice").size();
    killAll("speech/local-voice");
    Recorder speakers("desk-speakers");
    EXPECT_EQ(takeTurn()["status"], "accepted") << app.shownText().toStdString();
    EXPECT_TRUE(reaches("listening"));
    EXPECT_TRUE(std::ranges::any_of(speakers.samples(), [](float sample) { return sample > 0.05; }));
    EXPECT_EQ(processesWith("speech/local-voice").size(), sandboxed);
}

// The last two take the desktop's services away, so nothing can follow them.
TEST_F(Mishaps, WithoutTheKeyringConsentCanStillBeWithdrawn)
{
    killAll("gnome-keyring-daemon");
    EXPECT_EQ(takeTurn()["status"], "accepted");
    ASSERT_TRUE(app.press("Withdraw Consent"));
    EXPECT_TRUE(app.shows("Connect Codex…"));
}

TEST_F(Mishaps, AKilledSoundServerEndsTheSession)
{
    killAll(QByteArray("pipewire\0", 9));
    expectSilenceWith("Connect Codex…");
}
