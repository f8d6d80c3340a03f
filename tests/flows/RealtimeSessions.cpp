/*
 * Runs live sessions of the installed app on its own, without a meeting client: rehearsal, local,
 * paid and window reading. An assistant requests a plan, the app's buttons approve it, and the
 * session goes from review through armed to listening. Speech is played aloud for the app to hear,
 * and its answers are recorded from the speakers and transcribed, so the checks look for a few
 * words and not for exact sound. The helpers before the fixture hold these steps, and tests that
 * need paid voice add a loopback provider.
 */
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Defaults.h"
#include "platform/speech/Recognizer.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/provider/LoopbackProvider.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

#include <QClipboard>
#include <QRegularExpression>

namespace sollerin {
namespace {

using testing::HasSubstr;

const Json none = Json::object();
const QString handOver = "I consent · Hand over these controls to my AI agent";

// The members given are laid over the defaults, so {"mode", "local"} is added while {"credential",
// "once"} replaces "none".
Json planWith(const Json& members)
{
    return merged({{"people", 1},
                   {"seconds", 300},
                   {"floor", "conversation"},
                   {"window", "off"},
                   {"avatar", false},
                   {"credential", "none"}},
                  members);
}

// Brings the sound to the recognizer's own rate first, because transcribe is given samples without
// a rate.
std::string wordsIn(std::span<const float> sound, int rate)
{
    const auto samples = pcmFromFloats(resample(sound, rate, Recognizer::sampleRate).value());
    return Recognizer::load()->transcribe(samples).value().text.toStdString();
}

bool awaits(Assistant& assistant, const Json& members)
{
    const Reply status = assistant.await("live_feed_status", none, members);
    // Merging members into the status changes nothing exactly when the status already has them.
    // With {"phase": "armed"} awaited, a status in phase "listening" would be altered and so
    // fails.
    const bool holds = merged(status, members) == status;
    // The failure is recorded here, so callers may ignore the result when nothing later depends on
    // it.
    EXPECT_TRUE(holds) << status << " lacks " << members;
    return holds;
}

// Expects the user's approval to have been given already, since that is what arms the session. The
// start is sent only once it is armed.
bool starts(Assistant& assistant)
{
    return awaits(assistant, {{"phase", "armed"}}) && succeeded(assistant.call("live_feed_start")) &&
           awaits(assistant, {{"phase", "listening"}});
}

// Returns after the last word, so what follows in a test does not overlap the speech.
void say(const QString& text)
{
    const Talker talker(text);
    EXPECT_TRUE(waitUntil([&] { return talker.hasFinished(); }));
}

// What the speakers play until the reply has been played to its end.
std::string reply(Assistant& assistant, const std::function<void()>& begin)
{
    // Recording begins before the reply is asked for, so its first words are not lost.
    Recorder speakers("desk-speakers", Recognizer::sampleRate);
    begin();
    // Sound has to be heard first, or the silence before the reply would be taken for its end.
    EXPECT_TRUE(
        waitUntil([&] { return std::ranges::any_of(speakers.samples(), [](float sample) { return sample > 0.05; }); }));
    EXPECT_TRUE(waitUntil([&] {
        // The min keeps the span within a recording that is still shorter than 16'000 samples, as
        // last() must not be asked for more than there is.
        const auto lastSecond =
            std::span(speakers.samples()).last(std::min<std::size_t>(speakers.samples().size(), 16'000));
        return std::ranges::all_of(lastSecond, [](float sample) { return std::abs(sample) < 0.01; });
    }));
    // The speakers can be quiet before the session is ready again, so the next step waits for
    // listening.
    awaits(assistant, {{"phase", "listening"}});
    return wordsIn(speakers.samples(), Recognizer::sampleRate);
}

// Returns void because ASSERT_TRUE demands it. A failure leaves only this function, and the caller
// goes on to its next step.
void typeKey(const InstalledApp& app)
{
    ASSERT_TRUE(app.shows("Private OpenAI project key"));
    ASSERT_TRUE(runOnDesktop("xdotool", {"type", LoopbackProvider::key}));
}

// Reads the present revision just before each request, so a request is never sent with one kept
// from an earlier call.
Reply paidAccess(Assistant& assistant, const Json& request)
{
    const Reply status = assistant.call("gpt_live_access", {{"action", "status"}});
    return assistant.call("gpt_live_access", merged(request, {{"revision", status["revision"]}}));
}

// The save action brings up the key prompt, and the key reaches the Keychain through the user's
// press and not through the assistant.
bool savesKey(const InstalledApp& app, Assistant& assistant)
{
    assistant.call("live_feed_key", {{"action", "save"}});
    typeKey(app);
    return app.press("Save in Keychain") && awaits(assistant, {{"reason", "key_updated"}, {"keyStored", true}});
}

// The assistant can only ask; the allowance becomes available after the user's press. Both tests
// that use this save a key first.
bool allowsPaidVoice(const InstalledApp& app, Assistant& assistant)
{
    paidAccess(assistant, {{"action", "request"}});
    return app.press("Allow paid voice") &&
           assistant.await("gpt_live_access", {{"action", "status"}}, {{"available", true}})["available"] == true;
}

// Every test starts from empty defaults and an authorized microphone. This happens in the
// constructor, before a test body launches the app, and a body can still store another permission.
class RealtimeSessions : public testing::Test {
protected:
    RealtimeSessions()
    {
        Defaults::standard().removeAll();
        storePermission(Permission::microphone, PermissionStatus::authorized);
    }
};

TEST_F(RealtimeSessions, ARehearsalStartsOnlyAfterTheUsersApprovalAndHoldsTheRoom)
{
    InstalledApp app;
    Assistant codex;
    EXPECT_EQ(codex.call("live_feed_request", planWith({{"mode", "rehearsal"}}))["phase"], "review");
    // A plan under review cannot be started by the assistant itself.
    EXPECT_EQ(codex.call("live_feed_start"), refuse(Refusal::denied));
    ASSERT_TRUE(app.shows(handOver));
    saveScreenshot("realtime-review");
    ASSERT_TRUE(app.press(handOver) && starts(codex));
    EXPECT_TRUE(app.shows("Rehearsal · No media or external services"));
    // The running rehearsal keeps the app's own voice preview out as well.
    EXPECT_EQ(app.request("voice_preview"), refuse(Refusal::busy));

    ASSERT_TRUE(app.press("Withdraw consent"));
    awaits(codex, {{"phase", "finished"}, {"reason", "stop"}});
}

TEST_F(RealtimeSessions, ALocalSessionHearsAQuestionAndSpeaksTheAnswer)
{
    // Replaces the fixture's permission before the app is launched, so the app has to ask and
    // "Allow" must be pressed between the handover and the start.
    storePermission(Permission::microphone, PermissionStatus::notDetermined);
    InstalledApp app;
    Assistant codex;
    codex.call("live_feed_request", planWith({{"mode", "local"}, {"source", "mac"}}));
    ASSERT_TRUE(app.press(handOver) && app.press("Allow") && starts(codex));

    say("Divu, what time is the meeting?");
    ASSERT_TRUE(awaits(codex, {{"questions", 1}}));
    const Reply question = codex.call("live_feed_next");
    EXPECT_THAT(question.value("untrustedMeetingQuestion", ""), HasSubstr("what time"));
    // The answer carries the turn of the question it belongs to.
    const Json answer = {{"turn", question["turn"]}, {"text", "There are only two people in the room this morning."}};
    // The answer is sent from inside reply, which is recording by then.
    EXPECT_THAT(reply(codex, [&] { codex.call("live_feed_reply", answer); }), HasSubstr("two people"));
    saveScreenshot("realtime-local");

    say("This is off the record.");
    awaits(codex, {{"reason", "privacy"}, {"audioInput", "none"}});
}

// A realtime worker that dies ends its session, local or paid, with the sentence for a lost worker.
struct RealtimeWorker {
    // Becomes part of the test's name and of the screenshot's, so it may hold only letters, digits
    // and underscores.
    const char* name;
    // Text by which processesWith finds the worker's processes.
    QByteArray script;
    Json plan;
    // Decides whether a key is typed and which providerClose is expected after the loss.
    bool paid;
};

// GoogleTest finds this overload by its name and prints the worker's name in place of the raw
// bytes of the struct.
void PrintTo(const RealtimeWorker& worker, std::ostream* stream)
{
    *stream << worker.name;
}

class AKilledRealtimeWorker : public RealtimeSessions, public testing::WithParamInterface<RealtimeWorker> {};

TEST_P(AKilledRealtimeWorker, EndsTheSessionWithItsSentence)
{
    const RealtimeWorker& worker = GetParam();
    LoopbackProvider provider;
    provider.installApp();
    InstalledApp app;
    Assistant codex;
    // Runs twice, before the kill and after it. The paid plan uses its key once, so the key is
    // typed again the second time.
    const auto begin = [&] {
        codex.call("live_feed_request", planWith(worker.plan));
        if (worker.paid)
            typeKey(app);
        return app.press(handOver) && starts(codex);
    };
    ASSERT_TRUE(begin());
    const auto workers = processesWith(worker.script);
    // Without this check an empty list would kill nothing, and the failure would show up only
    // later as a missing worker_lost.
    ASSERT_FALSE(workers.empty());
    // SIGKILL cannot be caught, so the worker has no chance to report its end.
    for (const pid_t pid : workers)
        kill(pid, SIGKILL);

    EXPECT_TRUE(awaits(codex, {{"phase", "finished"}, {"reason", "worker_lost"}}));
    EXPECT_TRUE(app.shows("The local voice process stopped responding. No automatic reconnect was attempted."));
    EXPECT_TRUE(microphonesClosed());
    // As the sentence says, no worker is started again in its place.
    EXPECT_TRUE(waitUntil([&] { return processesWith(worker.script).empty(); }));
    saveScreenshot(QString("realtime-lost-") + worker.name);
    // A paid worker that died never confirmed its usage, and the next session waits until that is settled.
    EXPECT_TRUE(awaits(codex, {{"providerClose", worker.paid ? "unconfirmed" : "none"}}));
    // A lost worker must not block the user from starting a new session.
    EXPECT_TRUE(begin());
}

// The last argument names the cases, which gives names ending in /local and /paid instead of /0
// and /1.
INSTANTIATE_TEST_SUITE_P(
    Workers, AKilledRealtimeWorker,
    testing::Values(
        RealtimeWorker{"local", "pairing/group-listener.mjs", {{"mode", "local"}, {"source", "mac"}}, false},
        RealtimeWorker{
            "paid", "pairing/gpt-live.mjs", {{"mode", "gpt_live"}, {"source", "mac"}, {"credential", "once"}}, true}),
    [](const testing::TestParamInfo<RealtimeWorker>& info) { return std::string(info.param.name); });

TEST_F(RealtimeSessions, APaidSessionCarriesSoundBothWaysAndSwitchesItsHost)
{
    LoopbackProvider provider;
    provider.installApp();
    InstalledApp app;
    Assistant codex;
    codex.call("live_feed_request",
               planWith({{"mode", "gpt_live"}, {"source", "mac"}, {"credential", "once"}, {"assistant", true}}));
    typeKey(app);
    saveScreenshot("realtime-paid-review");
    ASSERT_TRUE(app.press(handOver) && starts(codex));

    say("Can you tell me a short story?");
    // The provider hands a question to the assistant. It becomes pending, is fetched with its
    // turn, and the answer given for that turn goes back as delegation.result.
    provider.send({{"type", "delegation.request"}, {"id", "story"}, {"text", "Which story?"}});
    codex.await("live_feed_assistant", {{"action", "status"}}, {{"phase", "pending"}});
    const Reply question = codex.call("live_feed_assistant", {{"action", "next"}});
    codex.call("live_feed_assistant", {{"action", "answer"}, {"turn", question["turn"]}, {"text", "The boat."}});
    EXPECT_EQ(provider.received.take("delegation.result")["text"], "The boat.");
    const QString story = "Once upon a time a small boat sailed across the water.";
    EXPECT_THAT(reply(codex, [&] { provider.speak(spoken(story), story); }), HasSubstr("small boat"));
    // What the provider heard is the question said aloud above, taken as 16-bit samples at 24'000
    // a second.
    EXPECT_THAT(wordsIn(floatsFromPcm(samplesOf<std::int16_t>(provider.heard)), 24'000), HasSubstr("short story"));
    saveScreenshot("realtime-paid");

    // A switch has to name the session and revision it was decided on, so both are read first.
    const Reply before = codex.call("live_profile", {{"action", "status"}});
    codex.call(
        "live_profile",
        {{"action", "switch"}, {"session", before["session"]}, {"revision", before["revision"]}, {"id", "zudiva"}});
    EXPECT_EQ(codex.await("live_profile", {{"action", "status"}}, {{"phase", "applied"}})["voice"], "michael");
    // The provider's sound says "Unheard." while its transcript is the story. Hearing "small boat"
    // shows that the new host speaks the transcript in its own voice.
    EXPECT_THAT(reply(codex, [&] { provider.speak(spoken("Unheard."), story); }), HasSubstr("small boat"));
    saveScreenshot("realtime-switched");

    // The sentence awaited next is the app's own for this error code, not the message sent along
    // with it.
    provider.send({{"type", "error"}, {"error", {{"code", "insufficient_quota"}, {"message", LoopbackProvider::key}}}});
    EXPECT_TRUE(app.shows("Check the OpenAI project’s billing and available quota."));
    saveScreenshot("realtime-failure");
    // An error still closes the session properly: usage is confirmed with the seconds billed, and
    // the key for one use is not kept.
    awaits(
        codex,
        {{"providerClose", "confirmed"}, {"lastUsageSeconds", LoopbackProvider::billedSeconds}, {"keyStored", false}});
}

TEST_F(RealtimeSessions, TheAssistantStartsPaidVoiceUnderTheAllowanceUntilTheUserRevokesIt)
{
    LoopbackProvider provider;
    provider.installApp();
    InstalledApp app;
    Assistant codex;
    const Json start = {{"action", "start"}, {"seconds", 120}};

    ASSERT_TRUE(savesKey(app, codex));
    // A stored key alone does not permit a start; the allowance is separate.
    EXPECT_EQ(paidAccess(codex, start), refuse(Refusal::denied));

    ASSERT_TRUE(allowsPaidVoice(app, codex));
    EXPECT_TRUE(succeeded(paidAccess(codex, start)));
    ASSERT_TRUE(awaits(codex, {{"providerConnected", true}}));
    saveScreenshot("realtime-delegated");

    // Revoking also closes the session that is running, and the same request is then denied as it
    // was at first.
    ASSERT_TRUE(app.press("Revoke access") && awaits(codex, {{"providerClose", "confirmed"}}));
    EXPECT_EQ(paidAccess(codex, start), refuse(Refusal::denied));
}

TEST_F(RealtimeSessions, APairedChatHandsItsMicrophoneOverToPaidVoice)
{
    LoopbackProvider provider;
    provider.installApp();
    InstalledApp app;
    Assistant codex;
    ASSERT_TRUE(savesKey(app, codex) && allowsPaidVoice(app, codex));

    ASSERT_TRUE(app.press("Connect Codex…") && app.press("Copy Codex prompt"));
    // The pattern contains a bracket followed by a quotation mark, which would end a plain raw
    // string, hence the underscore in the delimiter.
    const QRegularExpression offered(R"_(instance "(\w+)" and invitation "(\w+)")_");
    QRegularExpressionMatch offer;
    // The prompt may reach the clipboard a little after the press. The match is assigned inside
    // the condition so that its captures can be used below.
    ASSERT_TRUE(waitUntil([&] { return (offer = offered.match(QGuiApplication::clipboard()->text())).hasMatch(); }));
    codex.call("sollerin_chat_connect", {{"instance", offer.captured(1)}, {"invitation", offer.captured(2)}});
    ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
    ASSERT_TRUE(succeeded(codex.await("mac_handover", {{"action", "listen"}}, {{"ok", true}})));
    codex.await("channel_status", none, {{"phase", "listening"}});

    // While the paired chat has the microphone a plain start is refused; taking it over needs the
    // switch action.
    EXPECT_EQ(paidAccess(codex, {{"action", "start"}, {"seconds", 120}}), refuse(Refusal::denied));
    // The switch is refused until the microphone has been quiet for a moment.
    ASSERT_TRUE(waitUntil([&] { return succeeded(paidAccess(codex, {{"action", "switch"}, {"seconds", 120}})); }));
    ASSERT_TRUE(awaits(codex, {{"providerConnected", true}, {"phase", "listening"}}));
    saveScreenshot("realtime-from-chat");
}

TEST_F(RealtimeSessions, TheAssistantReadsTheWindowThatTheUserPicked)
{
    // Gives the picker a window with known text, which the reading must contain in the end.
    const auto other = ChildProcess::launch(
        Command{.executable = buildPath("tools/text-window"), .arguments = {"Guest 2 raised a hand"}}.grantDesktop());
    InstalledApp app;
    Assistant codex;
    const auto window = [&](const char* action) { return codex.call("live_feed_window", {{"action", action}}); };
    codex.call("live_feed_request", planWith({{"mode", "screen"}, {"floor", "listen"}, {"window", "text"}}));
    ASSERT_TRUE(app.press(handOver) && starts(codex));
    // Handing over the controls does not choose a window, so there is nothing the assistant may
    // read yet.
    EXPECT_EQ(window("read_text"), refuse(Refusal::denied));

    window("select");
    ASSERT_TRUE(app.shows("Choose one window to share") && runOnDesktop("xdotool", {"key", "Down"}));
    saveScreenshot("realtime-picker");
    ASSERT_TRUE(app.press("Share window"));
    Reply result;
    // Each pass asks for a new reading and then looks at the result, because a first reading can
    // come back without the text.
    EXPECT_TRUE(waitUntil([&] {
        window("read_text");
        result = window("result");
        return result.dump().contains("raised a hand");
    })) << result;
    // The plan shared the window as text, so its image stays refused even after the user picked
    // it.
    EXPECT_EQ(window("read_image"), refuse(Refusal::denied));
}

} // namespace
} // namespace sollerin
