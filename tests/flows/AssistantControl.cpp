/*
 * Drives the installed app as a separate process, the way an assistant does: calls go through the
 * tool server, or straight to the app where a test needs a caller that is not verified. Most tests
 * launch the app, wait until the assistant gets the expected reply, and then compare replies with
 * the app's status, its visible text or its stored settings. They cover who is recognised, which
 * refusal comes first, and whether a change or a withdrawn consent really takes effect. App,
 * settings and enrolments keep their state between calls, so the order of steps and table rows
 * matters.
 */
#include "Sollerin/avatar/FaceCue.h"
#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/Enrolment.h"
#include "platform/security/Keyring.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"

#include <csignal>
#include <unistd.h>

namespace sollerin {
namespace {

// Stands for a call without parameters.
const Json none = Json::object();
const Json recognised = {{"ok", true}, {"client", "codex"}, {"standard", true}};
const Reply denied = refuse(Refusal::denied);

// "ok", or the refusal's word.
QString outcome(const Reply& reply)
{
    return succeeded(reply) ? "ok" : textAt(reply, "error").value_or("no reply");
}

class AssistantControl : public testing::Test {
protected:
    // The standard defaults outlive a test, so a setting left behind would reach the next one.
    void TearDown() override { Defaults::standard().removeAll(); }
};

TEST_F(AssistantControl, TheSdksOwnClientListsTheToolsAndDrivesTheApp)
{
    // A socket that an earlier run left behind, and newer than the live one.
    InstalledApp app({.client = ""});
    ASSERT_TRUE(listenAt(folders::privateRuntime() + "/ffffffffffffffff.sock", SocketKind::stream));

    const auto server = Assistant::toolServer();
    const QString claude = folders::home() + "/claude";
    // The copy gives the client a path of its own to enrol, apart from the executable that runs
    // the tool server.
    QFile::copy(server.executable, claude);
    const Command enrolment{.executable = Bundle(app.bundlePath()).program("sollerin-trust"),
                            .arguments = {"add", "claude", claude},
                            .environment = server.environment};
    ASSERT_EQ(runBounded(enrolment, {.timeout = 60s})->status, 0);

    // The copied executable runs the client script, which receives the tool server's executable
    // and arguments as its own arguments.
    const Command client{.executable = claude,
                         .arguments =
                             QStringList{buildPath("tools/assistant-client.mjs"), server.executable} + server.arguments,
                         .errors = Command::Stream::inherited};
    Json report;
    // The first verification must hash both programs, which a busy machine may not manage within one request.
    ASSERT_TRUE(waitUntil([&] {
        // Each attempt runs the whole client again and replaces the report, so what is checked
        // below comes from one complete run.
        report = parseJson(runBounded(client, {.timeout = 120s})->output).value_or(none);
        return succeeded(report["peer"]) && succeeded(report["face"]);
    })) << report["peer"]
        << report["face"];

    EXPECT_EQ(report["peer"], merged(recognised, {{"client", "claude"}}));
    EXPECT_EQ(report["configured"], succeed());
    EXPECT_EQ(report["status"]["host"], "zudiva");
    EXPECT_EQ(report["status"]["lips"], 0.45);

    QSet<QString> cues;
    for (const auto& group : report["cues"]["cues"]) {
        for (const auto& cue : group)
            cues.insert(*asText(cue));
    }
    // Comparing sets finds a cue that is missing from the tool's list as well as one too many.
    EXPECT_EQ(cues, FaceCue::ids);

    // Whatever an owner makes of these parameters, every tool must have one.
    ASSERT_TRUE(enrol(ProgramRole::claude, executablePath()));
    Assistant assistant;
    EXPECT_GT(report["tools"].size(), 100u);
    for (const auto& tool : report["tools"]) {
        const QString name = *textAt(tool, "name");
        EXPECT_FALSE(textAt(tool, "description").value_or("").isEmpty()) << tool;
        // Called without parameters, a tool may well refuse. Only an unknown action or silence
        // shows that nothing stands behind its name.
        EXPECT_THAT(outcome(assistant.call(name)), testing::Not(testing::AnyOf("unsupported", "no reply")))
            << tool["name"];
        // Ends whatever the tool has begun, so that it does not colour the answer of the next one.
        assistant.call("stop");
        // This tool leaves a panel open that stop does not close. Once Done is pressed, a
        // successful save shows that the app accepts actions again.
        if (name == "devices_setup") {
            ASSERT_TRUE(app.press("Done"));
            assistant.await("favorite_save", none, succeed());
        }
    }
}

TEST_F(AssistantControl, EveryBrokenLinkOfTheChainIsDenied)
{
    InstalledApp app;
    // A fresh assistant for each command, so that no earlier recognition can carry over.
    const auto peerOf = [](const Command& command) { return Assistant(command).call("control_peer"); };
    const auto server = Assistant::toolServer();
    Assistant(server).await("control_peer", none, recognised);
    // A delegated server is still recognised, but not as the standard one.
    EXPECT_EQ(peerOf(Assistant::toolServer({"--instance", *app.instance(), "mcp", "--delegated"})),
              merged(recognised, {{"standard", false}}));
    EXPECT_EQ(app.request("control_peer"), denied) << "not the tool server";

    auto extraArgument = server;
    // Placed ahead of the script's path, the argument is meant for the program that runs the
    // script.
    extraArgument.arguments.prepend("--no-warnings");
    EXPECT_EQ(peerOf(extraArgument), denied);

    auto injected = server;
    injected.environment["NODE_OPTIONS"] = "--no-warnings";
    EXPECT_EQ(peerOf(injected), denied);

    const QString script = server.arguments.first();
    auto copied = server;
    // The bytes are the same and only the path differs, which is enough to be denied.
    copied.arguments.first() = folders::home() + "/app-controls.mjs";
    QFile::copy(script, copied.arguments.first());
    EXPECT_EQ(peerOf(copied), denied);

    const auto original = *readFile(script, 1 << 24);
    // Now the path is right and the content is one newline longer.
    writeTestFile(script, original + '\n');
    EXPECT_EQ(peerOf(server), denied);
    // The loop below runs the same script and needs its original bytes to be recognised.
    writeTestFile(script, original);

    // Both programs of the chain are tried in turn. Removing an enrolment must take effect on an
    // assistant that is already recognised, not just on the next connection.
    for (const auto& [role, program] :
         {std::pair{ProgramRole::codex, executablePath()}, {ProgramRole::node, server.executable}}) {
        Assistant assistant;
        EXPECT_EQ(assistant.call("control_peer"), recognised);
        ASSERT_TRUE(unenrol(role));
        EXPECT_EQ(assistant.call("control_peer"), denied);
        EXPECT_EQ(outcome(assistant.call("status")), "ok") << "open actions need no peer";
        // Enrolled again because the next round starts by expecting recognition.
        ASSERT_TRUE(enrol(role, program));
    }
}

TEST_F(AssistantControl, GatesAnswerInTheirOrder)
{
    InstalledApp app;
    Assistant codex;
    codex.await("control_peer", none, recognised);
    using Rows = std::initializer_list<std::tuple<const char*, Json, const char*>>;
    // Rows run in sequence against one running app, so each starts from the state that the rows
    // before it have left.
    const auto check = [](const auto& ask, Rows rows) {
        for (const auto& [action, params, expected] : rows)
            EXPECT_EQ(outcome(ask(action, params)), expected) << action << ' ' << params;
    };
    // Goes straight to the app without the tool server, so the caller has no verified peer.
    const auto unverified = [&](const QString& action, const Json& params) { return app.request(action, params); };
    const auto verified = [&](const QString& action, const Json& params) { return codex.call(action, params); };

    // Parameters are judged first: the unknown action is unsupported when bare, yet invalid with a
    // parameter. Well-formed calls that need a peer are then denied. A favorite can be restored
    // only after one was saved, which is why the same call is first unavailable and later ok.
    check(unverified, {{"dance", none, "unsupported"},
                       {"dance", {{"x", 1}}, "invalid"},
                       {"profiles_list", none, "ok"},
                       {"profiles_select", {{"id", "zudiva"}}, "denied"},
                       {"signals_configure", {{"modelLabel", nullptr}}, "denied"},
                       {"chat_prepare", none, "denied"},
                       {"channel_status", none, "ok"},
                       {"favorite_restore", none, "unavailable"},
                       {"configure", {{"lips", 1.26}}, "invalid"},
                       {"configure", {{"earlySpeech", 1}}, "invalid"},
                       {"configure", {{"reviewAll", false}}, "invalid"},
                       {"configure", {{"gesture", 1.3}, {"response", "standard"}}, "ok"},
                       {"favorite_save", none, "ok"},
                       {"configure", {{"response", "responsive"}}, "ok"},
                       {"favorite_restore", none, "ok"}});
    // The save was made under "standard" and the setting then changed to "responsive", so this
    // value proves that the restore brought the saved one back.
    EXPECT_EQ(app.request("status")["response"], "standard");

    // With a verified peer the later gates show. Being verified is not enough for every action,
    // and outdated revisions are stale. A pending handover request makes face_status busy but
    // leaves control_peer open until it is withdrawn. The chat prepared at the end makes configure
    // busy, though its value is valid.
    check(verified, {{"gpu_status", {{"x", 1}}, "invalid"},
                     {"gpu_status", none, "ok"},
                     {"face_express", none, "denied"},
                     {"stage_status", none, "denied"},
                     {"handoff_status", {{"explain", false}}, "invalid"},
                     {"conversation_memory", {{"action", "pin"}}, "stale"},
                     {"interruption_mode", {{"mode", "loud"}}, "invalid"},
                     {"interruption_mode", {{"mode", "command"}}, "ok"},
                     {"acknowledgment_filter", {{"enabled", false}}, "ok"},
                     {"backchannel_configure", {{"revision", 0}, {"patch", {{"max_words", 3}}}}, "stale"},
                     {"zoom_self_mic_status", none, "unavailable"},
                     {"control_panel", {{"action", "open"}, {"page", "voice"}}, "ok"},
                     {"control_panel", {{"action", "close"}}, "ok"},
                     {"mac_handover", {{"action", "request"}}, "ok"},
                     {"face_status", none, "busy"},
                     {"control_peer", none, "ok"},
                     {"mac_handover", {{"action", "withdraw"}}, "ok"},
                     {"chat_prepare", none, "ok"},
                     {"configure", {{"lips", 1}}, "busy"}});
    EXPECT_EQ(Defaults::standard().text("solo.interruption"), "command");
    EXPECT_EQ(Assistant().call("face_status"), denied) << "another process is paired";

    // Stopping frees configure again. Choosing another client then costs this assistant its access
    // at once.
    check(verified,
          {{"stop", none, "ok"}, {"configure", {{"client", "claude"}}, "ok"}, {"gpu_status", none, "denied"}});
}

TEST_F(AssistantControl, EachOwnerAnswersItsActions)
{
    InstalledApp app;
    Assistant codex;
    codex.await("control_peer", none, recognised);

    // Each with a key of its owner's reply.
    const Json status{{"action", "status"}};
    // The key tells the owner's own reply from a bare ok, which would also count as success.
    const std::tuple<const char*, Json, const char*> readings[] = {
        {"software_update", status, "progress"},
        {"conversation_memory", status, "revision"},
        {"personal_chat_settings", status, "keepListening"},
        {"branding", status, "pending"},
        {"live_preferences", status, "settings"},
        {"sdk_policy", status, "sdkInstalled"},
        {"meeting_route_status", none, "revision"},
        {"gpu_status", none, "voiceTiming"},
        {"gpt_live_access", status, "reason"},
        {"diagnostics", status, "retentionDays"},
        {"live_feed_status", none, "phase"},
        {"consent_status", none, "missing"},
        {"face_status", none, "canApply"},
        {"backchannel_history", none, "session"},
        {"backchannel_get", none, "counts"},
        {"handoff_status", none, "phase"},
        {"call_status", none, "routeUse"},
        {"devices_agreements", none, "mediaApproved"},
        {"devices_status", none, "soloNoReview"},
        {"profiles_list", none, "profiles"},
        {"signals_list", none, "signals"},
    };
    for (const auto& [tool, params, key] : readings) {
        const Reply reply = codex.call(tool, params);
        EXPECT_TRUE(succeeded(reply) && hasKey(reply, key)) << tool << ' ' << reply;
    }

    const std::tuple<const char*, const char*, const char*> switches[] = {
        {"viewer_open", "viewer_close", "viewer"},
        {"background", "foreground", "background"},
        {"screen_open", "screen_stop", "screenAudience"},
        {"voice_preview", "stop", "phase"},
    };
    for (const auto& [on, off, key] : switches) {
        // Taken before switching on, so the last check can ask for exactly this value back,
        // whatever its type.
        const Json before = codex.call("status")[key];
        EXPECT_EQ(codex.call(on), succeed()) << on;
        EXPECT_NE(codex.call("status")[key], before) << on;
        EXPECT_EQ(codex.call(off), succeed()) << off;
        EXPECT_EQ(codex.call("status")[key], before) << off;
    }

    EXPECT_EQ(codex.call("speech_timing_preview", {{"phrase", "Oh"}, {"repeats", 3}, {"pauseMs", 500}}), succeed());
    EXPECT_EQ(outcome(codex.call("background")), "busy") << "its sheet is open";
}

TEST_F(AssistantControl, EachChangeReachesItsOwnerAndShows)
{
    InstalledApp app;
    Assistant codex;
    codex.await("control_peer", none, recognised);
    // Read once, because each accepted route selection raises the revision by one. If it is 5, the
    // two selections pass 5 and 6 and the connection passes 7; a selection added between them has
    // to shift the later numbers.
    const auto revision = codex.call("meeting_route_status")["revision"];

    // Each change, then what the owner reports, or what the user sees, once it is made.
    const std::tuple<const char*, Json, std::function<bool()>> changes[] = {
        {"gpu_configure", {{"maximum", 3}}, [&] { return codex.call("gpu_status")["maximum"] == 3; }},
        {"meeting_route_select",
         {{"route", "zoom_workplace"}, {"revision", revision}},
         [&] { return codex.call("meeting_route_status")["route"] == "zoom_workplace"; }},
        {"meeting_route_select",
         {{"route", "local"}, {"revision", revision.get<int>() + 1}},
         [&] { return codex.call("meeting_route_status")["route"] == "local"; }},
        {"meeting_route_connect",
         {{"route", "local"}, {"revision", revision.get<int>() + 2}, {"people", 1}},
         [&] { return app.shows("Sollerin™ · Meeting rehearsal"); }},
        {"meeting_room", {{"action", "close"}}, [&] { return codex.call("meeting_route_status")["active"] == false; }},
        {"screen_open", none, [&] { return app.shows("Presentation controls · Private"); }},
        {"screen_size", {{"height", 1080}}, [&] { return codex.call("status")["screenHeight"] == 1080; }},
        {"screen_test", none, [&] { return codex.call("status")["screen"] == "preview"; }},
        {"screen_blank", none, [&] { return codex.call("status")["screen"] == "blank"; }},
        {"screen_stop", none, [&] { return codex.call("status")["screenAudience"] == "closed"; }},
        // The synthetic run of the devices has nothing to show but its answer.
        {"devices_check", none, nullptr},
    };
    for (const auto& [action, params, shown] : changes) {
        EXPECT_EQ(codex.call(action, params)["ok"], true) << action << ' ' << params;
        // A reply can arrive before its effect is visible, so the effect is awaited. A row with a
        // null check ends with its reply.
        EXPECT_TRUE(!shown || waitUntil(shown)) << action << ' ' << params;
    }

    // Without a conversation there is no draft to finish or discard.
    for (const auto* action : {"chat_finish_input", "chat_discard"})
        EXPECT_EQ(outcome(codex.call(action)), "stale") << action;
}

TEST_F(AssistantControl, ACallThatIsCancelledWhileItWaitsNeverRuns)
{
    InstalledApp app;
    Assistant codex;
    // Establishes that the viewer is closed, as the last check relies on it.
    codex.await("status", none, {{"viewer", false}});

    // The stopped app cannot answer, so both calls below stay waiting until it is resumed.
    kill(app.process().pid(), SIGSTOP);
    // Goes ahead of the call to be cancelled, so that one is still waiting its turn when the
    // cancellation comes.
    const int ahead = codex.begin("status");
    codex.cancel(codex.begin("viewer_open"));
    // The tool server answers this one itself, so it has seen the cancellation by then.
    codex.call("face_list");
    kill(app.process().pid(), SIGCONT);
    codex.finish(ahead);
    // Asked after the app has resumed and answered the earlier call; an open viewer would mean
    // that the cancelled call had run.
    EXPECT_EQ(codex.await("status", none, succeed())["viewer"], false);
}

TEST_F(AssistantControl, RememberedTrustLivesInTheKeyringAndOutlivesAReinstall)
{
    const Json request{{"action", "request"}};
    {
        InstalledApp app;
        Assistant codex;
        codex.await("mac_handover", request, {{"pending", true}});
        // Chosen before consenting, since it decides whether the consent that follows is
        // remembered.
        ASSERT_TRUE(app.press("Don’t ask again on this Mac"));
        saveScreenshot("assistant-request");
        ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
        codex.await("mac_handover", {{"action", "status"}}, {{"scope", "mac"}});
    }
    InstalledApp::install();
    const auto team = textAt(Bundle(InstalledApp::bundlePath()).info(), "SLDeviceTeamIdentifier");
    // The item is named after the signing team and the client, neither of which changes when the
    // app is installed again.
    const KeyringItem item{"sollerin.private.local-control.v1." + *team, "codex"};
    EXPECT_TRUE(item.exists());

    InstalledApp app;
    Assistant codex;
    // The new app reports the handover active on request, with no button pressed this time.
    codex.await("mac_handover", request, {{"active", true}, {"remembered", true}});
    EXPECT_EQ(outcome(codex.call("mac_handover", {{"action", "withdraw"}})), "ok");
    // Withdrawing deletes the remembered trust as well, not just the current handover.
    EXPECT_FALSE(item.exists());
}

TEST_F(AssistantControl, WithdrawingTheHandoverOfThisMacTakesBackItsSentence)
{
    InstalledApp app;
    Assistant codex;
    codex.await("mac_handover", {{"action", "request"}}, {{"pending", true}});
    ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
    ASSERT_TRUE(app.shows("Control handed over. Your assistant can now connect this Mac."));

    ASSERT_TRUE(app.press("Withdraw Consent"));
    // Waits for the new sentence first, so the next line does not look at a window that has yet to
    // be updated.
    EXPECT_TRUE(app.shows("Ask Codex to connect to this Mac."));
    EXPECT_FALSE(app.shownText().contains("Control handed over")) << qPrintable(app.shownText());
    // The assistant must be told the same as the user: no scope is left.
    EXPECT_EQ(codex.call("mac_handover", {{"action", "status"}})["scope"], "none");
}

TEST_F(AssistantControl, TheUserSwitchesLocalControlsOff)
{
    InstalledApp app;
    Assistant codex;
    codex.await("control_panel", {{"action", "open"}, {"page", "privacy"}}, {{"open", true}});
    ASSERT_TRUE(app.press("Assistant access"));
    // Even status, which needs no verified peer, is now refused.
    codex.await("status", none, {{"error", "unavailable"}});
    // The setting is written by the app's process and read in this one, so it may take a moment to
    // show.
    EXPECT_TRUE(waitUntil([] { return Defaults::standard().boolean("localControls.disabled") == true; }));
}

} // namespace
} // namespace sollerin
