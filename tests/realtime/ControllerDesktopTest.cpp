/*
 * Drives a live session controller with a real window, audio devices and child processes, while a
 * shell script plays the worker. The script repeats to the controller whatever the test appends to
 * "lines" and writes the controller's messages, sound aside, to "received". Sessions start either
 * by delegation or after the user's approval in the window. Once its input ends, the script
 * confirms five seconds of use; faults and time limits end a session with a reason. Time limits
 * are reached by moving the clock, not by waiting.
 */
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime_audio/LiveKey.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/screen/ForeignWindow.h"
#include "platform/security/Enrolment.h"
#include "platform/system/Permissions.h"
#include "tests/support/Widgets.h"
#include "tests/support/main/Testing.h"
#include "tests/support/provider/LoopbackProvider.h"

#include <unistd.h>

namespace sollerin {

// Puts a controller into states that its own flows never reach, to show how it guards against them.
class LiveFeedControllerProbe {
public:
    static void event(LiveFeedController& feed, const Json& message) { feed.event(message); }
    static void givePipe(LiveFeedController& feed) { feed.pipe_ = std::make_shared<LiveFeedPipe>(); }
    static void dropPipe(LiveFeedController& feed) { feed.pipe_.reset(); }
    // The route leaves the controller before it is stopped, so anything that stop() sets off finds
    // no route there. The controller must have a route when this is called.
    static void dropRoute(LiveFeedController& feed) { std::exchange(feed.audio_, nullptr)->stop(); }
    static void dropPlan(LiveFeedController& feed) { feed.plan_.reset(); }
    static void dropProfile(LiveFeedController& feed) { feed.profile_.reset(); }
    static void launch(LiveFeedController& feed) { feed.launch(); }
    // Lets an armed session pass for one that the assistant started with this pipe and route.
    static void delegate(LiveFeedController& feed, std::shared_ptr<LiveFeedPipe> pipe,
                         std::shared_ptr<LiveAudioRoute> route)
    {
        feed.delegatedValid_ = [] { return true; };
        feed.pipe_ = std::move(pipe);
        feed.audio_ = std::move(route);
    }
};

namespace {

using Probe = LiveFeedControllerProbe;

// Says whatever is appended to "lines", notes all but sound in "received", and confirms five seconds at its end.
constexpr auto puppetWorker = R"(exec 3<&0
grep --line-buffered -v '"type":"audio"' <&3 >received &
tail -f -s 0.02 -n +1 --pid $! lines
echo '{"type":"ended","confirmed":true,"usage":{"seconds":5}}')";

// A controller on the test desktop's own devices, with a worker whose lines the test writes.
class Session : public testing::Test {
protected:
    // Settings, worker script, permission and key must all be in place before a test starts a
    // session. The worker is a shell script, so the path for node is set to the shell.
    Session()
    {
        auto settings = launchSettings();
        settings.root = runtime.path();
        settings.nodePath = "/bin/sh";
        fixLaunchSettings(settings);
        writeTestFile(runtime.filePath("pairing/gpt-live.mjs"), puppetWorker);
        writeTestFile(runtime.filePath("lines"), "");
        storePermission(Permission::microphone, PermissionStatus::authorized);
        EXPECT_TRUE(LiveKey::save(LoopbackProvider::key));

        // The sleeping tool is the process that calls, and this test program is its host. Both are
        // enrolled under the paths they really run from.
        const auto reading = ProcessReading::of(tool.pid()).value();
        EXPECT_TRUE(enrol(ProgramRole::node, reading.path) && enrol(ProgramRole::codex, executablePath()));
        caller = {
            .peer = {reading.pid, reading.seconds, reading.micros, {}, "codex", true, ProcessReading::of(getpid())},
            .client = "codex",
            .profile = HostProfile::builtins().front(),
            .idle = true};
        feed.validOwner = [] { return true; };
        // Adding to skipped moves the controller's clock ahead at once, so tests reach time limits
        // without waiting for them.
        feed.now = [this] { return uptime() + skipped; };
    }

    // Launch settings belong to the whole process and would otherwise point later tests at a
    // deleted folder.
    ~Session() override { fixLaunchSettings(original); }

    Reply call(const QString& action, const Json& params = Json::object())
    {
        return feed.dispatch(action, params, caller);
    }
    Reply control(const char* word) { return call("live_feed_control", {{"action", word}}); }

    // Grants 600 seconds that may be extended to 900. The grant is asked again through current, so
    // a test can withdraw it in mid-session, and settle notes what was used, with an empty value
    // when the usage was not confirmed.
    bool delegate()
    {
        return feed.startDelegated({.seconds = 600,
                                    .peer = caller.peer,
                                    .profile = caller.profile,
                                    .ceiling = 900,
                                    .current = [this] { return granted; },
                                    .settle = [this](std::optional<double> seconds) { settled.push_back(seconds); }});
    }

    void listen()
    {
        // The lines of an earlier session go away, as a new worker reads the file from its first
        // line; so do the messages received, which workerGets() would otherwise find again.
        writeTestFile(runtime.filePath("lines"), "{\"type\":\"ready\"}\n");
        QFile::remove(runtime.filePath("received"));
        ASSERT_TRUE(waitUntil([&] { return feed.canDelegate(); }));
        ASSERT_TRUE(delegate());
        // Waiting for either outcome shows a failed start at once, with its status, instead of
        // after the full wait.
        ASSERT_TRUE(waitUntil([&] { return feed.listening() || !feed.active(); }));
        ASSERT_TRUE(feed.listening()) << feed.status();
    }

    // The user approves a paid session on this machine with the stored key.
    void approve(const Json& options = Json::object())
    {
        const Json plan = {{"mode", "gpt_live"},      {"source", "mac"}, {"people", 1},     {"credential", "stored"},
                           {"floor", "conversation"}, {"window", "off"}, {"avatar", false}, {"seconds", 600}};
        ASSERT_EQ(call("live_feed_request", merged(plan, options))["phase"], "review");
        ASSERT_TRUE(pressButton(&window, "I consent · Hand over these controls to my AI agent"));
    }

    void listenAfterReview(const Json& options)
    {
        // The line can be written before the worker runs, because tail starts at the top of the
        // file.
        workerSays(R"({"type":"ready"})");
        ASSERT_NO_FATAL_FAILURE(approve(options));
        // Approval only begins the reading of the key, so the phase stays at review for a while,
        // and a start given too early would come before the session is armed.
        ASSERT_TRUE(waitUntil([&] { return feed.status()["phase"] != "review"; }));
        call("live_feed_start");
        ASSERT_TRUE(waitUntil([&] { return feed.listening() || !feed.active(); }));
        ASSERT_TRUE(feed.listening()) << feed.status();
    }

    void workerSays(const QByteArray& line)
    {
        QFile lines(runtime.filePath("lines"));
        ASSERT_TRUE(lines.open(QFile::Append));
        lines.write(line + '\n');
    }

    Json workerGets(const QString& type)
    {
        Json found;
        EXPECT_TRUE(waitUntil([&] {
            // The file is searched from its start on each try and the last match wins. A message
            // type that was already sent is therefore found at once, even if the test means a
            // later one. Without a match the result is null.
            for (const auto& line : readFile(runtime.filePath("received"), 1 << 20).value_or("").split('\n')) {
                if (const auto message = parseJson(line); message && textAt(*message, "type") == type)
                    found = *message;
            }
            return !found.is_null();
        }));
        return found;
    }

    Json endReason()
    {
        EXPECT_TRUE(waitUntil([&] { return !feed.active(); }));
        return feed.status()["reason"];
    }

    Reply profileTool(const Json& params)
    {
        return feed.tools("live_profile", params, caller.peer, [this](const QString&) { return feed.propose(other); });
    }

    void beginSwitch(const char* mode = "local")
    {
        // A switch names the session and revision it is based on, so the status is read first.
        // prepared() then reports the new host as ready, which lets the controller go on to ask
        // the worker.
        const Reply before = profileTool({{"action", "status"}});
        ASSERT_EQ(profileTool({{"action", "switch"},
                               {"session", before["session"]},
                               {"revision", before["revision"]},
                               {"id", other.id},
                               {"mode", mode}})["phase"],
                  "preparing");
        feed.prepared(other, true);
    }

    // Members are set up before the constructor's body runs, so this holds the settings from
    // before the change. The controller comes last because it is given the devices, window and
    // defaults above it, and it is destroyed first.
    const LaunchSettings original = launchSettings();
    const HostProfile other = HostProfile::builtins().back();
    QTemporaryDir runtime;
    ChildProcess tool = ChildProcess::launch({.executable = "/bin/sleep", .arguments = {"900"}}).value();
    LiveFeedController::Caller caller;
    double skipped = 0;
    bool granted = true;
    std::vector<std::optional<double>> settled;
    Defaults defaults;
    ui::Window window{"Room", {1036, 728}};
    DeviceController devices{defaults};
    LiveFeedController feed{devices, window, defaults};
};

TEST_F(Session, TheWorkerGetsThePlanAndItsUsageSettlesTheAllowanceOnce)
{
    ASSERT_NO_FATAL_FAILURE(listen());
    Json start = workerGets("start");
    // Some of the 600 seconds pass before the message is sent, so the value is compared loosely
    // and then removed to let the rest be compared exactly. The "seconds" in it are the 900 of the
    // ceiling.
    EXPECT_NEAR(start["initialDurationMs"].get<double>(), 600'000, 60'000);
    start.erase("initialDurationMs");
    EXPECT_EQ(start, merged(LiveTuning().speech(), {{"type", "start"},
                                                    {"name", "Divu"},
                                                    {"displayName", "Divu"},
                                                    {"seconds", 900},
                                                    {"activity", "events"},
                                                    {"expressive", true},
                                                    {"voice", "marin"},
                                                    {"localVoice", false},
                                                    {"mode", "conversation"},
                                                    {"key", LoopbackProvider::key}}));

    const Reply status = call("live_feed_status", {{"explain", true}});
    const Json extension = {
        {"session", status["session"]}, {"revision", 1}, {"expectedSeconds", 600}, {"toSeconds", 900}};
    EXPECT_EQ(call("live_feed_extend", extension)["durationSeconds"], 900);
    // The first call has already moved the session from 600 to 900 seconds, so the same request no
    // longer fits what it expects.
    EXPECT_EQ(call("live_feed_extend", extension), refuse(Refusal::stale));
    EXPECT_GT(workerGets("extend")["remainingMs"], 600'000);

    EXPECT_EQ(control("stop")["providerClose"], "closing");
    // While the worker is closing, no second session may start. After that the 5 seconds of the
    // script's last line are settled once.
    EXPECT_FALSE(delegate());
    ASSERT_TRUE(waitUntil([&] { return feed.canDelegate(); }));
    EXPECT_THAT(settled, testing::ElementsAre(5));
    EXPECT_EQ(feed.tools("live_metrics", Json::object(), caller.peer, {})["usageSeconds"], 5);
    // The peer can still read the figures after the end, but not 900 seconds later.
    skipped = 900;
    EXPECT_EQ(feed.tools("live_metrics", Json::object(), caller.peer, {}), refuse(Refusal::denied));
}

TEST_F(Session, AStoredKeyIsReadWhileTheReviewCanStillBeCancelled)
{
    ASSERT_NO_FATAL_FAILURE(approve());
    EXPECT_EQ(feed.status()["phase"], "review");
    EXPECT_TRUE(pressButton(&window, "Cancel"));
    EXPECT_EQ(endReason(), "stop");

    ASSERT_TRUE(LiveKey::forget());
    ASSERT_NO_FATAL_FAILURE(approve());
    EXPECT_EQ(endReason(), "key_unavailable") << "the key that was read for the cancelled review is not used";

    ASSERT_TRUE(LiveKey::save(LoopbackProvider::key));
    storePermission(Permission::microphone, PermissionStatus::denied);
    ASSERT_NO_FATAL_FAILURE(approve());
    EXPECT_EQ(endReason(), "permission_denied");
}

TEST_F(Session, TheWorkerGetsTheAssistantsSummaryOfAWindowAndNeverItsText)
{
    const auto shown = ChildProcess::launch(
        Command{.executable = buildPath("tools/text-window"), .arguments = {"Quarterly figures"}}.grantDesktop());
    ASSERT_TRUE(waitUntil([] { return !ForeignWindow::list().value().empty(); }));
    ASSERT_NO_FATAL_FAILURE(listenAfterReview({{"window", "text"}, {"visualBrief", true}}));
    const auto windowTool = [&](const char* action) { return call("live_feed_window", {{"action", action}}); };
    windowTool("select");
    for (auto* picker : QApplication::topLevelWidgets()) {
        if (auto* choices = dynamic_cast<ui::PopUp*>(shownControl<QWidget>(picker, "Window to share"))) {
            // Setting the index from code fires no action, so it is called by hand, as a user's
            // choice would.
            choices->setCurrentIndex(1);
            choices->action();
            pressButton(picker, "Share window");
        }
    }
    Reply read;
    ASSERT_TRUE(waitUntil([&] {
        windowTool("read_text");
        read = windowTool("result");
        return read.dump().contains("Quarterly");
    })) << read;

    const auto describe = [&](const char* summary) {
        return succeeded(
            call("live_feed_window", {{"action", "describe"}, {"frame", read["frame"]}, {"summary", summary}}));
    };
    // A refused summary does not use up the frame: the next one for the same frame is taken, and
    // only the third is turned down because the frame has been described.
    EXPECT_FALSE(describe("See https://example.com"));
    EXPECT_TRUE(describe("A heading."));
    EXPECT_FALSE(describe("The same frame again."));
    EXPECT_EQ(workerGets("context"), Json({{"type", "context"}, {"text", "A heading."}}));
    EXPECT_FALSE(readFile(runtime.filePath("received"), 1 << 20)->contains("Quarterly"));

    EXPECT_EQ(control("stop_screen")["selected"], false);
    EXPECT_EQ(windowTool("select"), refuse(Refusal::denied));
}

TEST_F(Session, DisconnectingTheChatEndsEverythingThatItWasTold)
{
    ASSERT_NO_FATAL_FAILURE(listenAfterReview({{"assistant", true}, {"activity", "captions"}}));
    workerSays(R"({"type":"caption","speaker":"user","text":"Good morning."})");
    workerSays(R"({"type":"ask","turn":"0b0e1c5e-7d0a-4c1b-9a55-0d6f3e2a9c11","text":"What is next?"})");
    ASSERT_TRUE(waitUntil([&] { return feed.awaitingChat(); }));

    ASSERT_TRUE(pressButton(&window, "Disconnect chat"));
    workerGets("withdraw_assistant");
    workerGets("withdraw_activity");
    // Disconnecting shuts the assistant's queue with a refusal, while the activity queue answers
    // with an empty list and no longer gives out the caption. The voice session itself goes on.
    EXPECT_EQ(call("live_feed_assistant", {{"action", "next"}}), refuse(Refusal::denied));
    EXPECT_EQ(call("live_feed_activity", {{"action", "next"}})["events"], Json::array());
    EXPECT_EQ(feed.tools("live_metrics", Json::object(), caller.peer, {})["withdrawn"], true);
    EXPECT_TRUE(feed.listening());
}

TEST_F(Session, AReconnectPausesTheVoiceUntilTheNewHostIsAccepted)
{
    feed.onCommit = [](const HostProfile&) { return true; };
    ASSERT_NO_FATAL_FAILURE(listenAfterReview({{"allowReconnect", true}}));
    ASSERT_NO_FATAL_FAILURE(beginSwitch("reconnect"));
    // Replies about a switch carry the turn of the controller's own message, so it is read from
    // there.
    const Json turn = workerGets("profile")["turn"];
    workerSays(toBytes(Json{{"type", "reconnecting"}, {"turn", turn}}));
    ASSERT_TRUE(waitUntil([&] { return showsText(&window, "Voice paused · Keep this meeting open"); }));
    EXPECT_EQ(feed.status()["providerConnected"], false);

    workerSays(toBytes(Json{{"type", "profile"},
                            {"turn", turn},
                            {"state", "accepted"},
                            {"localVoice", false},
                            {"voice", "cedar"},
                            {"contextUsed", false}}));
    ASSERT_TRUE(waitUntil([&] { return !feed.changingHost(); }));
    EXPECT_EQ(feed.pinnedProfile(), other);
    EXPECT_EQ(feed.status()["providerConnected"], true);
}

TEST_F(Session, AWorkerThatStopsTakingSoundEndsTheSession)
{
    // This worker reports ready and then never reads, so the sound sent to it piles up until the
    // pipe takes no more. No usage is ever confirmed.
    writeTestFile(runtime.filePath("pairing/gpt-live.mjs"), R"(echo '{"type":"ready"}'; exec sleep 900)");
    ASSERT_TRUE(delegate());
    EXPECT_EQ(endReason(), "stream_lost");
    ASSERT_TRUE(waitUntil([&] { return !settled.empty(); }));
    EXPECT_THAT(settled, testing::ElementsAre(std::nullopt));
}

TEST_F(Session, AWorkerThatBreaksTheProtocolEndsTheSession)
{
    // Each line is sent to a session that is already listening. A second ready is an invalid
    // start, a number is not taken for a truth value, and an error reason outside the expected
    // words comes out as closed. An array is valid JSON but no message.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type":"dance"})", "unexpected_event"},
        {R"({"type":"ready"})", "invalid_start"},
        {R"({"type":"speech","active":1})", "protocol"},
        {R"({"type":"speech_config"})", "protocol"},
        {R"({"type":"say","text":"Hello."})", "protocol"},
        {R"({"type":"question","text":"Why?"})", "invalid_turn"},
        {R"({"type":"audio","audio":"!"})", "output_failed"},
        {R"({"type":"privacy"})", "privacy"},
        {R"({"type":"error","reason":"Bad key sk-1!"})", "closed"},
        {"[]", "worker_lost"},
    };
    for (const auto& [line, reason] : cases) {
        ASSERT_NO_FATAL_FAILURE(listen()) << line;
        workerSays(line);
        EXPECT_EQ(endReason(), reason) << line;
        EXPECT_EQ(feed.status()["audioInput"], "none");
    }
    ASSERT_TRUE(waitUntil([&] { return settled.size() == std::size(cases); }));
    EXPECT_EQ(settled.back(), std::nullopt) << "nothing more is believed of a broken stream";
    // The earlier cases let listen() delegate again; after the array, delegation is still closed
    // although the session has been settled.
    EXPECT_FALSE(feed.canDelegate());
}

TEST_F(Session, OnlyListedWordsOfAProviderErrorAreKept)
{
    ASSERT_NO_FATAL_FAILURE(listen());
    // The detail and the parameter come through as sent, while the unlisted code is replaced by
    // "unknown" and so never reaches the status.
    workerSays(
        R"({"type":"error","reason":"provider","detail":"quota","errorCode":"sk-secret","errorParam":"session.model"})");
    EXPECT_EQ(endReason(), "provider");
    const Reply status = call("live_feed_status", {{"explain", true}});
    EXPECT_EQ(std::tuple(status["detail"], status["errorCode"], status["errorParam"]),
              std::tuple("quota", "unknown", "session.model"));
}

TEST_F(Session, EndsWhenItsGrantItsProfileOrItsOwnerIsGone)
{
    ASSERT_NO_FATAL_FAILURE(listen());
    granted = false;
    EXPECT_EQ(endReason(), "owner_lost");
    EXPECT_FALSE(delegate());
    granted = true;

    ASSERT_NO_FATAL_FAILURE(listen());
    auto stranger = caller;
    // Only the generation differs, with the same process id and start time, and the session is not
    // disturbed by the refusal.
    stranger.peer.generation = "another launch";
    EXPECT_EQ(feed.dispatch("live_feed_control", {{"action", "stop"}}, stranger), refuse(Refusal::denied));
    EXPECT_TRUE(feed.listening());
    // Even asking for the status under another profile ends the session. The one started next is
    // pinned to that profile, since delegate() passes the caller's.
    caller.profile = other;
    EXPECT_EQ(call("live_feed_status"), refuse(Refusal::denied));
    EXPECT_EQ(endReason(), "changed");

    ASSERT_NO_FATAL_FAILURE(listen());
    tool.kill();
    EXPECT_EQ(endReason(), "owner_lost");
}

TEST_F(Session, PrivacyIsNoFloorCommand)
{
    ASSERT_NO_FATAL_FAILURE(listen());
    EXPECT_EQ(control("privacy"), refuse(Refusal::denied));
    EXPECT_EQ(control("grant"), refuse(Refusal::denied));
    EXPECT_EQ(control("mute")["canSpeak"], false);
    workerGets("interrupt");
    EXPECT_EQ(feed.visualSignal(), "mutedByChoice");
    EXPECT_EQ(control("resume")["canSpeak"], true);
    workerGets("resume");
}

TEST_F(Session, NewSpeechValuesMustBeEchoedInTime)
{
    const auto configure = [&](int revision, int threshold) {
        return feed.tools(
            "live_preferences",
            {{"action", "configure"}, {"revision", revision}, {"settings", {{"speechThresholdDb", threshold}}}},
            caller.peer, {});
    };
    ASSERT_NO_FATAL_FAILURE(listen());
    EXPECT_EQ(configure(1, -30)["speechPending"], true);
    EXPECT_EQ(configure(2, -25), refuse(Refusal::busy));
    // Sending the controller's own message back unchanged is what confirms the new value. Until
    // then a second change is refused as busy.
    workerSays(toBytes(workerGets("speech_config")));
    ASSERT_TRUE(waitUntil([&] { return feed.tuning().speechThresholdDb == -30; }));

    configure(2, -25);
    // No echo comes for the second change, and 4 seconds are past the time allowed.
    skipped = 4;
    EXPECT_EQ(endReason(), "protocol");
}

TEST_F(Session, ASwitchedHostIsPinnedAndSpeaksWithItsOwnVoice)
{
    feed.onCommit = [&](const HostProfile&) { return feed.switchVoiceReady(); };
    ASSERT_NO_FATAL_FAILURE(listen());
    ASSERT_NO_FATAL_FAILURE(beginSwitch());
    workerSays(toBytes(Json{
        {"type", "profile"}, {"turn", workerGets("profile")["turn"]}, {"state", "accepted"}, {"localVoice", true}}));
    ASSERT_TRUE(waitUntil([&] { return !feed.changingHost(); }));

    // The switch has pinned the new host, so the caller has to come with that profile from now on.
    caller.profile = other;
    EXPECT_EQ(call("live_feed_status")["phase"], "listening");
    EXPECT_EQ(profileTool({{"action", "status"}})["voice"], "michael");
    bool mouthMoved = false;
    feed.motion = [&](float level) { mouthMoved = mouthMoved || level > 0.1; };
    workerSays(R"({"type":"say","text":"Hello, I am Zudiva."})");
    workerGets("local_idle");
    EXPECT_TRUE(mouthMoved);
    // The callback refers to a local variable, and the controller outlives this function.
    feed.motion = {};
}

TEST_F(Session, ASwitchThatTheWorkerNeverAnswersEndsTheSession)
{
    std::optional<HostProfile> abandoned;
    feed.onAbandon = [&](const HostProfile& profile) { abandoned = profile; };
    ASSERT_NO_FATAL_FAILURE(listen());
    ASSERT_NO_FATAL_FAILURE(beginSwitch());
    workerGets("profile");
    // The switch was sent but gets no answer within the limit, and the prepared host is handed
    // back through onAbandon.
    skipped = 6;
    EXPECT_EQ(endReason(), "protocol");
    EXPECT_EQ(abandoned, other);
}

TEST_F(Session, AWorkerThatCannotStartLeavesTheUsageUnconfirmed)
{
    // The script has the same content but is reached through a link, and that is enough to refuse
    // it. delegate() still succeeds, as the failure only shows afterwards.
    QFile::rename(runtime.filePath("pairing/gpt-live.mjs"), runtime.filePath("real"));
    QFile::link(runtime.filePath("real"), runtime.filePath("pairing/gpt-live.mjs"));
    EXPECT_TRUE(delegate());
    EXPECT_EQ(endReason(), "worker_unavailable");
    EXPECT_THAT(settled, testing::ElementsAre(std::nullopt));
}

TEST_F(Session, AStalledWorkerAndAnUnansweredReviewRunOut)
{
    // Nothing was written to "lines", so the worker never reports ready.
    EXPECT_TRUE(delegate());
    skipped = 25;
    EXPECT_EQ(endReason(), "start_timeout");
    ASSERT_TRUE(waitUntil([&] { return feed.canDelegate(); }));

    EXPECT_EQ(call("live_feed_key", {{"action", "forget"}})["phase"], "review");
    EXPECT_EQ(call("live_feed_start"), refuse(Refusal::denied));
    // The clock already stands 25 seconds ahead, so the 90 seconds are added to that. Running out
    // must leave the key stored, since nobody confirmed forgetting it.
    skipped += 90;
    EXPECT_EQ(endReason(), "expired");
    EXPECT_TRUE(LiveKey::exists());
}

TEST_F(Session, AnAssistantStartedSessionRunsOnlyOnTheMacRouteThatItPinned)
{
    enum class Route { none, unpinned, pinned };
    // A pipe and a pinned route are both needed, and each of the first four rows lacks at least
    // one.
    const std::tuple<bool, Route, const char*> cases[] = {
        {false, Route::none, "physical_route_required"},
        {true, Route::none, "physical_route_required"},
        {false, Route::pinned, "physical_route_required"},
        {true, Route::unpinned, "physical_route_required"},
        {true, Route::pinned, "listening"},
    };
    workerSays(R"({"type":"ready"})");
    for (const auto& [withPipe, kind, outcome] : cases) {
        const auto row = testing::Message() << "pipe " << withPipe << ", route " << int(kind);
        ASSERT_NO_FATAL_FAILURE(approve()) << row;
        ASSERT_TRUE(waitUntil([&] { return feed.status()["phase"] != "review"; })) << row;
        ASSERT_EQ(feed.status()["phase"], "armed") << row;

        const auto pipe = withPipe ? std::make_shared<LiveFeedPipe>() : nullptr;
        const auto route = kind == Route::none ? nullptr : std::make_shared<LiveMacAudio>([pipe](const Json& message) {
            return pipe && pipe->send(message);
        });
        if (kind == Route::pinned) {
            ASSERT_TRUE(route->pin()) << row;
        }
        Probe::delegate(feed, pipe, route);
        call("live_feed_start");
        if (outcome == std::string_view("listening")) {
            EXPECT_TRUE(waitUntil([&] { return feed.listening() || !feed.active(); })) << row;
            EXPECT_TRUE(feed.listening()) << row << feed.status();
        } else {
            EXPECT_EQ(endReason(), outcome) << row;
        }
    }
}

TEST_F(Session, AWorkerEventWithoutAPlanOrAPipeEndsTheSession)
{
    // A review of the stored key has no plan.
    ASSERT_EQ(call("live_feed_key", {{"action", "forget"}})["phase"], "review");
    // With a pipe given, the plan is what is missing; the second half has a plan and loses its
    // pipe instead.
    Probe::givePipe(feed);
    Probe::event(feed, {{"type", "ready"}});
    EXPECT_EQ(endReason(), "expired");

    ASSERT_NO_FATAL_FAILURE(listen());
    Probe::dropPipe(feed);
    Probe::event(feed, {{"type", "activity"}, {"kind", "user_speaking"}});
    EXPECT_EQ(endReason(), "expired");
}

TEST_F(Session, ReadyWithoutAnAudioRouteIsAnInvalidStart)
{
    ASSERT_TRUE(delegate());
    // The worker cannot have reported ready yet, as "lines" is still empty, so the route is gone
    // before that event arrives.
    ASSERT_EQ(feed.status()["phase"], "starting");
    Probe::dropRoute(feed);
    workerSays(R"({"type":"ready"})");
    EXPECT_EQ(endReason(), "invalid_start");
}

TEST_F(Session, ALaunchWithoutAPlanOrAHostLosesTheRoute)
{
    // The probe's functions are static, so plain pointers to them will do. Each round arms a new
    // session and launches it directly, with one part taken away.
    for (const auto drop : {&Probe::dropPlan, &Probe::dropProfile}) {
        ASSERT_NO_FATAL_FAILURE(approve());
        ASSERT_TRUE(waitUntil([&] { return feed.status()["phase"] != "review"; }));
        ASSERT_EQ(feed.status()["phase"], "armed");
        drop(feed);
        Probe::launch(feed);
        EXPECT_EQ(endReason(), "route_lost");
    }
}

} // namespace
} // namespace sollerin
