/*
 * Exercises what the app does around a meeting: switching the client's audio devices and restoring
 * them, working its mute button, and showing a rehearsal page. The assistant asks through tools,
 * some of which need the current revision or a ticket from a review, and the user's presses allow
 * what it may not do alone. Results are checked on both sides, in the tool's reply and in the
 * state of the meeting client. In the two tests with that client, false gives up the present try.
 */
#include "platform/core/Defaults.h"
#include "platform/core/PrivateFiles.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/zoom/MeetingClient.h"

#include <QScreen>

#include <csignal>

// The installed application against the stand-in meeting client. It rightly gives up on a client that answers slowly,
// so a scenario gets several tries on a busy machine.

namespace sollerin {
namespace {

const Json none = Json::object();
const Json status{{"action", "status"}};

// True when reply already holds all the members, because merging them in then leaves it unchanged.
// Other members are ignored. The object test comes first, so merged is not handed some other kind
// of value, and a mismatch is printed since the callers only return false.
bool has(const Json& reply, const Json& members)
{
    const bool holds = reply.is_object() && merged(reply, members) == reply;
    if (!holds)
        std::cerr << reply << " lacks " << members << '\n';
    return holds;
}

// Sends a request with the revision of the tool's present status.
Reply revise(Assistant& assistant, const QString& tool, const QString& action)
{
    return assistant.call(tool, {{"action", action}, {"revision", assistant.call(tool, status)["revision"]}});
}

// The rehearsal page's script gives the speaker's tile this outline, so it shows that all three of its files ran.
bool showsSpeakingTile()
{
    // Searches only the middle row of the screen, for the exact colour. The tile's outline has to
    // cross that row, wherever it stands from left to right.
    const auto screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int x = 0; x < screen.width(); ++x) {
        if (screen.pixelColor(x, screen.height() / 2) == QColor(0x4f, 0xd6, 0xc4))
            return true;
    }
    return false;
}

// The test desktop has process ids of its own, so every renderer in sight is the application's.
void crashPageRenderers()
{
    // The entries of /proc with a number for a name are the processes.
    for (const auto& process : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        // A process may end between the listing and the reading. Its command line then counts as
        // empty and it is passed over.
        if (readFile("/proc/" + process + "/cmdline", 1 << 16).value_or("").contains("--type=renderer"))
            kill(process.toInt(), SIGKILL);
    }
}

// Permissions and the preferred adapter are stored before a test body launches the app, so the app
// finds them at its start.
class ZoomMeeting : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto permission : {Permission::accessibility, Permission::microphone})
            storePermission(permission, PermissionStatus::authorized);
        Defaults::standard().set("meeting.preferredAdapter.v1", "zoom_workplace");
    }
};

TEST_F(ZoomMeeting, TheUserAllowsTheAudioSetupAndTheAssistantRestoresIt)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        InstalledApp app;
        Assistant codex;
        // Waits until the phase is none of the three passing ones. A setup that failed therefore
        // ends the wait too, and the caller's check of the phase prints what happened.
        const auto settled = [&] {
            Reply reply;
            EXPECT_TRUE(waitUntil([&] {
                reply = codex.call("receiver_audio", status);
                return !isOneOf(textAt(reply, "phase"), "review", "preparing", "restoring");
            }));
            return reply;
        };
        // The revision is taken from a status that has come to rest, not from one still changing
        // after the launch.
        codex.await("receiver_audio", status, {{"phase", "idle"}});
        // Preparing as the assistant leads only to a review.
        if (!has(revise(codex, "receiver_audio", "prepare"), {{"phase", "review"}}) || !app.shows("signed Codex chat"))
            return false;
        saveScreenshot("receiver-audio");
        // The client has had no presses up to now, which shows that nothing was touched before the
        // user allowed it.
        if (!has(zoom.state(), {{"presses", Json::array()}}) || !app.press("Allow this setup"))
            return false;

        // The reply says the app owns both devices, and the client's own state confirms that it
        // really uses them.
        if (!has(settled(), {{"phase", "prepared"}, {"micOwned", true}, {"speakerOwned", true}}) ||
            !has(zoom.state(), {{"microphone", "BlackHole 2ch"}, {"speaker", "BlackHole 16ch"}}))
            return false;
        saveScreenshot("zoom-switched");
        if (!succeeded(revise(codex, "receiver_audio", "restore")) || !has(settled(), {{"phase", "restored"}}) ||
            !has(zoom.state(), {{"microphone", "Desk Microphone"}, {"speaker", "Desk Speakers"}}))
            return false;
        saveScreenshot("zoom-restored");
        return true;
    }));
}

TEST_F(ZoomMeeting, TheAssistantStartsTheDevicesTakesTheHandoverAndWorksTheMuteButton)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        zoom.joinOnThePair();
        InstalledApp app;
        Assistant codex;
        codex.await("control_peer", none, succeed());
        // Reviews first and commits with the ticket from that review. Without a ticket the
        // review's own reply is returned, so the caller's check prints the refusal itself.
        const auto commit = [&](const QString& review, const Json& params, const QString& tool) {
            const Reply reviewed = codex.call(review, params);
            return hasKey(reviewed, "ticket") ? codex.call(tool, {{"ticket", reviewed["ticket"]}}) : reviewed;
        };

        const Json solo{{"route", "compatibility"}, {"mic", true},        {"speaker", true},      {"webcam", false},
                        {"preferDuplex", true},     {"preferSolo", true}, {"preferOpenMic", true}};
        if (!has(codex.call("devices_configure", solo), succeed()) ||
            !has(commit("devices_review", none, "devices_commit_managed"), succeed()) ||
            !has(codex.call("devices_agreements"), {{"handoffClient", "codex"}}))
            return false;
        // Unmuting by ticket works already, while the handoff without a ticket is denied because
        // its grant has not begun.
        if (!has(commit("zoom_self_mic_review", {{"muted", false}}, "zoom_self_mic_commit"),
                 {{"state", "unmuted"}, {"pressed", true}}) ||
            !has(codex.call("zoom_self_mic_handoff", {{"muted", true}}), refuse(Refusal::denied)))
            return false;

        // The grant begins when the paired chat waits for its first question.
        if (!has(codex.call("sollerin_chat_connect"), succeed()))
            return false;
        // Only begun and not waited for, as the call stays open until a question comes.
        codex.begin("chat_next");
        Reply room;
        EXPECT_TRUE(waitUntil([&] {
            room = codex.call("status");
            // Stops on lost devices as well, so a try that has already failed does not use up the
            // whole wait.
            return room["phase"] == "listening" || room["devices"] == false;
        })) << room;
        saveScreenshot("zoom-handover");
        // The handoff denied before is now accepted. The two presses are the unmuting above and
        // this muting, so the denied attempt in between pressed nothing.
        if (!has(codex.call("zoom_self_mic_handoff", {{"muted", true}}), {{"state", "muted"}, {"pressed", true}}) ||
            !has(zoom.state(), {{"muted", true}, {"presses", {"audio", "audio"}}}))
            return false;
        saveScreenshot("zoom-muted");
        return has(codex.call("interruption_mode", {{"mode", "natural"}}), {{"active", true}}) &&
               has(codex.call("stage_open"), succeed());
    }));
}

TEST_F(ZoomMeeting, TheAssistantOpensTheRehearsalAndAsksForTheSdkPreference)
{
    InstalledApp app;
    Assistant codex;
    codex.await("meeting_room", {{"action", "open_rehearsal"}}, {{"open", true}, {"liveJoin", false}});
    ASSERT_TRUE(app.shows("Meeting rehearsal"));
    ASSERT_TRUE(waitUntil(showsSpeakingTile));
    saveScreenshot("rehearsal");
    // Killing the renderers takes the page down without closing it through the tool. The rehearsal
    // must then open again and run its script anew.
    crashPageRenderers();
    codex.await("meeting_route_status", none, {{"active", false}});
    codex.await("meeting_room", {{"action", "open_rehearsal"}}, {{"open", true}});
    ASSERT_TRUE(waitUntil(showsSpeakingTile));
    EXPECT_EQ(codex.call("meeting_room", {{"action", "close"}})["open"], false);

    EXPECT_EQ(revise(codex, "sdk_policy", "review")["reviewPending"], true);
    ASSERT_TRUE(app.press("Prefer the Zoom SDK automatically when eligible"));
    saveScreenshot("sdk-preference");
    ASSERT_TRUE(app.press("Save preference"));
    // Saving the preference records it but does not authorize a live meeting.
    codex.await("sdk_policy", status, {{"acknowledged", true}, {"liveAuthorized", false}});
    // The rehearsal was closed above, and saving the preference must not bring it back.
    EXPECT_FALSE(app.shownText().contains("Meeting rehearsal"));
}

} // namespace
} // namespace sollerin
