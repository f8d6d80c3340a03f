/*
 * Drives the live feed's worker processes through a real LiveFeedPipe and checks what comes back.
 * The base fixture collects messages, a failure flag and closing receipts. Its tests put a shell
 * script or the built-in listener at the far end, so the line protocol is tested alone. The
 * derived fixture runs the gpt-live script under Node against a loopback provider, so a test can
 * act as the application on one side and the provider on the other. A receipt holds the confirmed
 * seconds, or nothing when the usage is unknown, and zero is a confirmed figure.
 */
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/realtime/LiveAssistantLink.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime/LiveTuning.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "tests/support/main/Testing.h"
#include "tests/support/provider/LoopbackProvider.h"
#include "tests/support/speech/Spoken.h"

namespace sollerin {
namespace {

class Worker : public testing::Test {
protected:
    Worker()
    {
        pipe->onMessage = [this](const Json& message) { inbox.messages.push_back(message); };
        pipe->onFailure = [this] { failed = true; };
        pipe->onClosed = [this](std::optional<double> seconds) { receipts.push_back(seconds); };
    }

    bool launchShell(const QString& script)
    {
        // The script runs inside the temporary folder, so a file that it writes by a bare name can
        // be read back from there.
        return pipe->launch({.executable = "/bin/sh", .arguments = {"-c", script}, .directory = folder.path()},
                            {{"type", "start"}});
    }

    std::optional<double> receipt()
    {
        // Waits only for the first receipt, then requires that there is exactly one, because a
        // session reported twice would be counted twice.
        EXPECT_TRUE(waitUntil([&] { return !receipts.empty(); }));
        EXPECT_EQ(receipts.size(), 1u);
        return receipts.at(0);
    }

    void sendAudio(const QByteArray& pcm)
    {
        // At 24 kHz and 16 bits in mono, 9,600 bytes are 4,800 samples, or 200 ms of sound.
        for (qsizetype offset = 0; offset < pcm.size(); offset += 9'600) {
            const Json message = {{"type", "audio"}, {"audio", encodeBase64(pcm.mid(offset, 9'600))}};
            bool sent = false;
            // The pipe may refuse a message while it is full, so sending is tried again. Once
            // accepted, sent stays true and the short circuit keeps a further check from sending
            // the same piece twice.
            ASSERT_TRUE(waitUntil([&] { return sent = sent || pipe->send(message); }));
        }
    }

    QTemporaryDir folder;
    Inbox inbox;
    bool failed = false;
    std::vector<std::optional<double>> receipts;
    std::shared_ptr<LiveFeedPipe> pipe = std::make_shared<LiveFeedPipe>();
};

TEST_F(Worker, AnythingButAnObjectOnALineBreaksTheStream)
{
    // The four cases are JSON that is no object, an empty line, 600,000 bytes without a line end,
    // and a closed output.
    for (const char* output : {"echo '[1]'", "echo", "head -c 600000 /dev/zero", "exec >&-"}) {
        int messages = 0;
        failed = false;
        pipe = std::make_shared<LiveFeedPipe>();
        pipe->onMessage = [&](const Json&) { ++messages; };
        pipe->onFailure = [&] { failed = true; };
        // The first {} must arrive and the second must not, hence exactly one message. The closing
        // cat keeps the shell alive, so the failure comes from the output and not from the
        // worker's exit.
        ASSERT_TRUE(launchShell(QString("echo {}; %1; echo {}; cat >/dev/null").arg(output)));
        EXPECT_TRUE(waitUntil([&] { return failed; })) << output;
        EXPECT_EQ(messages, 1) << output;
    }
}

TEST_F(Worker, AStalledWorkerMakesSendingFailAndIsEndedUnconfirmed)
{
    ASSERT_TRUE(launchShell("exec sleep 600"));
    // The frame {"a":""} takes 8 characters, so the text is made 8 shorter and the serialized
    // message has exactly the given length. That puts the limit between 31,999 bytes, which are
    // accepted, and 32,000, which are refused.
    const auto message = [](int bytes) { return Json{{"a", QString(bytes - 8, 'x')}}; };
    EXPECT_FALSE(pipe->send(message(32'000)));
    int accepted = 0;
    // The sleeping worker reads nothing, so accepted messages pile up until send refuses. The
    // bound of 100 ends the loop if that never happens.
    while (accepted < 100 && pipe->send(message(31'999)))
        ++accepted;
    EXPECT_THAT(accepted, testing::AllOf(testing::Ge(11), testing::Le(14)));

    const std::weak_ptr<LiveFeedPipe> lingering = pipe;
    // Gives up the test's own reference in the same step, so the pipe has to keep itself alive
    // until its receipt is delivered and must be gone afterwards.
    std::exchange(pipe, nullptr)->stop();
    EXPECT_EQ(receipt(), std::nullopt);
    EXPECT_TRUE(lingering.expired());
}

TEST_F(Worker, StopIsTheLastLineAndTheUsageMayFollowIt)
{
    // cat returns only at the end of its input, so the ended line appears only if stop also closes
    // the worker's input after the stop line.
    ASSERT_TRUE(launchShell(R"(cat >lines; echo '{"type":"ended","confirmed":true,"usage":{"seconds":86400}}')"));
    pipe->stop();
    pipe->stop();
    EXPECT_FALSE(pipe->send({{"type", "late"}}));
    EXPECT_EQ(receipt(), 86'400);
    // The ended line is used up for the receipt and is not passed on as a message.
    EXPECT_TRUE(inbox.messages.empty());
    // With the start line removed, a single stop line must remain, although stop was called twice
    // and a late message was tried.
    EXPECT_EQ(readFile(folder.filePath("lines"), 100)->replace("{\"type\":\"start\"}\n", ""), "{\"type\":\"stop\"}\n");

    // Confirmed has to be the boolean true at the top level, and the seconds a real number of at
    // most 86,400. The 1, the true in place of a number, the extra half second and the nested flag
    // each break one of these.
    for (const char* ended :
         {R"({"confirmed":1,"usage":{"seconds":5}})", R"({"confirmed":true,"usage":{"seconds":true}})",
          R"({"confirmed":true,"usage":{"seconds":86400.5}})", R"({"usage":{"confirmed":true,"seconds":5}})"})
        EXPECT_FALSE(LiveFeedPipe::confirmedUsage(*parseJson(ended))) << ended;
}

TEST_F(Worker, TheListenerPassesOnOnlyWhatIsSaidToTheHost)
{
    const auto say = [&](const QString& text) {
        // The speech is converted from 16 to 24 kHz, and 48,000 zero bytes add one second of
        // silence, so that each sentence is followed by a pause.
        sendAudio(sampleBytes(pcmFromFloats(resample(floatsFromPcm(spoken(text)), 16'000, 24'000).value())) +
                  QByteArray(48'000, 0));
    };
    ASSERT_TRUE(pipe->launch(false, {{"type", "start"}, {"name", "Divu"}, {"seconds", 600}}));
    ASSERT_FALSE(inbox.take("ready").is_null());

    say("We should order some lunch.");
    say("Divu, what time is the meeting?");
    EXPECT_THAT(inbox.take("question").value("text", ""), testing::HasSubstr("what time is the meeting"));
    say("Divu, stop talking.");
    EXPECT_FALSE(inbox.take("cut").is_null());
    say("This is off the record.");
    EXPECT_FALSE(inbox.take("privacy").is_null());
    // Neither the lunch remark nor the two commands may have left a question behind. The privacy
    // sentence works without the name being spoken.
    EXPECT_FALSE(inbox.has("question"));
}

class PaidWorker : public Worker {
protected:
    void launch(const Json& options = Json::object())
    {
        const QString script = folder.filePath("gpt-live.mjs");
        // The script runs from a copy in the temporary folder, which is also where the provider's
        // settings for the test are put.
        QFile::copy(launchSettings().runtimeFile("pairing/gpt-live.mjs"), script);
        const Json start = {{"type", "start"},
                            {"name", "Divu"},
                            {"displayName", "Divu"},
                            {"seconds", 600},
                            {"initialDurationMs", 600'000},
                            {"voice", "marin"},
                            {"localVoice", false},
                            {"mode", "conversation"},
                            {"key", LoopbackProvider::key}};
        // The options are merged last, so a test can replace a default such as the key or
        // localVoice.
        ASSERT_TRUE(pipe->launch({.executable = *launchSettings().nodePath, .arguments = {script, "--stdio"}},
                                 merged(merged(start, LiveTuning().speech()), options)));
    }

    void connect(const Json& options = Json::object())
    {
        // The provider's address must be in place before the worker starts.
        provider.configure(folder.path());
        launch(options);
        ASSERT_FALSE(inbox.take("ready").is_null());
    }

    LoopbackProvider provider;
};

TEST_F(PaidWorker, WithoutAUsableAddressItReportsAProviderErrorAndNothingIsBilled)
{
    writeTestFile(folder.filePath("provider.json"), R"({"address":"ws://example.com"})");
    launch();
    EXPECT_EQ(inbox.take("error")["detail"], "service");
    // Zero differs from an empty receipt: no session came about, so it is certain that nothing was
    // used.
    EXPECT_EQ(receipt(), 0);
}

TEST_F(PaidWorker, ARefusedKeyIsReportedInFixedWords)
{
    provider.configure(folder.path());
    launch({{"key", "sk-wrong"}});
    // Compares the whole message, so any extra field, such as the provider's own wording, would
    // fail the test.
    EXPECT_EQ(inbox.take("error"), Json({{"type", "error"},
                                         {"reason", "provider"},
                                         {"detail", "authentication"},
                                         {"errorCode", "invalid_api_key"}}));
}

TEST_F(PaidWorker, ALostConnectionLeavesTheUsageUnconfirmed)
{
    connect();
    provider.vanish();
    EXPECT_EQ(receipt(), std::nullopt);
}

TEST_F(PaidWorker, RelaysAQuestionAndItsAnswer)
{
    connect({{"assistant", true}});
    provider.send({{"type", "delegation.request"}, {"id", "unsafe"}, {"text", "What is my password"}});
    // The password question is answered with a refusal straight from the worker, without the
    // application having replied.
    EXPECT_EQ(provider.received.take("delegation.result")["declined"], true);

    provider.send({{"type", "delegation.request"}, {"id", "safe"}, {"text", "When is\nthe review?"}});
    const Json ask = inbox.take("ask");
    // The application's own check must accept the turn and text just as the worker wrote them,
    // including what became of the line break in the question.
    EXPECT_TRUE(LiveAssistantLink(true).offer(*textAt(ask, "turn"), *textAt(ask, "text"), 0));
    // The answer names the turn from the ask message, and the worker has to map it back to the
    // provider's id "safe".
    pipe->send({{"type", "answer"}, {"turn", ask["turn"]}, {"text", "Thursday."}});
    EXPECT_EQ(provider.received.take("delegation.result"),
              Json({{"type", "delegation.result"}, {"id", "safe"}, {"text", "Thursday."}}));
}

TEST_F(PaidWorker, ALocalVoiceGetsOnlyLinesThatTheApplicationAccepts)
{
    connect({{"localVoice", true}});
    provider.send({{"type", "output.audio"}, {"audio", "AAAA"}});
    // An address with dots inside it and a run of 320 characters without a full stop test where
    // the worker divides the text.
    provider.send({{"type", "output.transcript"},
                   {"text", "Write to a@b.c. " + QString("déjà vu ").repeated(40) + "again. Done."}});
    for (QString line; line != "Done.";) {
        line = textAt(inbox.take("say"), "text").value();
        EXPECT_TRUE(LiveAssistantLink::isSpeakable(line)) << line.toStdString();
    }
    // The audio was sent before the transcript, so by the time "Done." has come through, a relayed
    // audio message would have arrived too.
    EXPECT_FALSE(inbox.has("audio"));
}

TEST_F(PaidWorker, AReconnectSettlesBothConnections)
{
    connect({{"allowReconnect", true}, {"retainContext", true}});
    // Takes the first connection's session.start out of the way, so that the later check of the
    // context looks at the second one.
    provider.received.take("session.start");
    pipe->send({{"type", "profile"},
                {"turn", "t"},
                {"name", "Zudiva"},
                {"displayName", "Zudiva"},
                {"localVoice", false},
                {"reconnect", true},
                {"voice", "cedar"},
                {"context", "We chose blue."}});
    EXPECT_EQ(inbox.take("profile"), Json({{"type", "profile"},
                                           {"turn", "t"},
                                           {"state", "accepted"},
                                           {"localVoice", false},
                                           {"voice", "cedar"},
                                           {"contextUsed", true}}));
    EXPECT_TRUE(inbox.has("reconnecting"));
    EXPECT_EQ(provider.received.take("session.start")["session"]["input"][0], "We chose blue.");
    pipe->stop();
    // The single receipt adds up the old and the new connection, each billed for billedSeconds.
    EXPECT_EQ(receipt(), 2 * LoopbackProvider::billedSeconds);
    // A stopped pipe keeps itself and its worker a while; the test must not end before it lets them go.
    EXPECT_TRUE(waitUntil([&] { return pipe.use_count() == 1; }));
}

} // namespace
} // namespace sollerin
