/*
 * Drives the installed application's microphone, speaker and webcam devices from the outside, as a
 * meeting, a recorder or a video consumer, while an assistant controls it through tool calls. A
 * scenario has the devices configured and committed, waits for a state with reaches() and then
 * judges real sound and frames. Its steps return false instead of failing the test, because
 * onceUndisturbed() may run the scenario again. Sessions end by request, by withdrawn consent, by
 * a lost route, by expiry or by a killed process.
 */
#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Defaults.h"
#include "platform/core/Pipes.h"
#include "platform/speech/Recognizer.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "tests/support/zoom/MeetingClient.h"
#include "webcam_shared/Webcam.h"

#include <source_location>

// The installed application's devices, as outside programs get them. A stall of the machine rightly ends a device
// session, so a scenario gets several tries.

namespace sollerin {
namespace {

// An empty object rather than a null Json, for tools called without arguments.
const Json none = Json::object();
// Asks for a solo session in a meeting. One test lays a webcam over it with merged() and keeps the
// other members.
const Json soloTest{{"route", "compatibility"}, {"mic", true},           {"speaker", true},
                    {"webcam", false},          {"preferDuplex", true},  {"preferSolo", true},
                    {"preferOpenMic", true},    {"addressMode", "named"}};

bool has(const Json& reply, const Json& members)
{
    // Laying the members over the reply must change nothing: a reply with ok true and phase idle
    // has ok true, but not phase armed. Further members of the reply are ignored, and a null reply
    // fails before anything is merged.
    const bool holds = reply.is_object() && merged(reply, members) == reply;
    if (!holds)
        std::cerr << reply << " lacks " << members << '\n';
    return holds;
}

// Says where a try went wrong.
bool failed(const InstalledApp& app, std::source_location place = std::source_location::current())
{
    // The default argument is evaluated where failed() is called, so this prints the caller's
    // line. The answer is always false, so that a step can return it directly.
    std::cerr << "gave up at line " << place.line() << ", device loss " << app.request("devices_status")["lastFailure"]
              << '\n';
    return false;
}

bool commit(Assistant& assistant, const Json& request, const QString& tool)
{
    // The ticket fixes the order: the review issues it for the configured devices, and the tool, a
    // plain commit or one with a handover, takes it. A review that is not ready stops before the
    // commit. The answer to configuring is not looked at here; the review decides.
    assistant.await("control_peer", none, succeed());
    assistant.call("devices_configure", request);
    Reply review = assistant.call("devices_review");
    return has(review, {{"ready", true}}) && has(assistant.call(tool, {{"ticket", review["ticket"]}}), succeed());
}

// Answers false when the devices stop first.
bool reaches(const InstalledApp& app, const QString& action, const Json& members)
{
    Reply reply;
    const auto settled = [&] {
        // The status is read before the reply, so after a stop the reply that gets judged is newer
        // than the stop. That is why waiting for devices to become false works too, while waiting
        // for anything else ends at once instead of running out the time.
        const bool stopped = app.request("status")["devices"] == false;
        reply = app.request(action);
        return stopped || merged(reply, members) == reply;
    };
    return waitUntil(settled) && has(reply, members);
}

bool showsTheHost(const QString& node)
{
    const auto consumer = startVideoConsumer(node);
    // Frames are skipped until the cheek is bright and clearly redder than blue, as with red 200
    // and blue 150. The first such frame decides: it must be saved and have little green near its
    // upper left corner, or the answer is false without looking further.
    const Deadline deadline(30s);
    while (const auto bytes = readExactly(consumer.output.get(), Webcam::bytes, deadline)) {
        const QImage frame = AvatarFeed::image(*bytes);
        const QColor cheek = frame.pixel(640, 380);
        if (cheek.red() > 150 && cheek.red() > cheek.blue() + 30)
            return frame.save(buildPath("screenshots/devices-webcam.png")) && qGreen(frame.pixel(36, 50)) < 60;
    }
    return false;
}

double loudSeconds(std::span<const float> samples)
{
    // Counts loud samples rather than a stretch of time: 14,400 of them make 0.3 seconds. Pauses
    // and passages through zero add nothing, so speech scores less than its length. The samples
    // must come at 48 kHz.
    return double(std::ranges::count_if(samples, [](float sample) { return std::abs(sample) > 0.01f; })) / 48'000;
}

void say(MeetingClient& zoom, const QString& text)
{
    zoom.say(*Wav::decode(spokenWav(text)));
}

class DevicesInMeeting : public testing::Test {
protected:
    void SetUp() override
    {
        Defaults::standard().removeAll();
        // showsTheHost() takes a picture that cannot be saved for a failure, and saving does not
        // create the directory.
        QDir().mkpath(buildPath("screenshots"));
        for (const auto permission : {Permission::accessibility, Permission::microphone, Permission::camera})
            storePermission(permission, PermissionStatus::authorized);
    }
};

TEST_F(DevicesInMeeting, OutsideProgramsSeeAndHearTheHostOnOurOwnDevices)
{
    // All that a try needs is built inside the function, so a second try gets a fresh application.
    // Steps answer with failed() and not with an expectation, whose failure would stand even if
    // the next try went well.
    EXPECT_TRUE(onceUndisturbed([] {
        InstalledApp app;
        Assistant codex;
        if (!app.press("Devices…") || !app.press("Enable webcam…") || !app.shows("Webcam extension approved"))
            return failed(app);
        saveScreenshot("devices-panel");
        // Waits until the panel has gone, because later presses are meant for the window behind
        // it.
        if (!app.press("Done") || !waitUntil([&] { return !app.find("Run local check"); }))
            return failed(app);
        if (!commit(codex, {{"route", "native"}, {"mic", true}, {"speaker", false}, {"webcam", true}},
                    "devices_commit") ||
            !reaches(app, "devices_status", {{"ready", true}}) || !showsTheHost(Webcam::uid))
            return failed(app);
        saveScreenshot("devices-native");
        // The two are the microphone and the webcam; the speaker was not asked for.
        if (!app.press("Devices  ·  2 on") || !app.shows("2 active"))
            return failed(app);
        saveScreenshot("devices-running");
        if (!app.press("Done") || !waitUntil([&] { return !app.find("Run local check"); }))
            return failed(app);

        Recorder microphone(QString(driver::uidPrefix) + "mic");
        if (!has(codex.call("sollerin_chat_connect"), succeed()) || !app.press("Start listening") ||
            !reaches(app, "status", {{"phase", "listening"}}))
            return failed(app);
        const Talker talker("Divu, can you tell me a short story?");
        if (!app.press("Send question"))
            return failed(app);
        // Only begun, as the reply is held until Send once is pressed; waiting for its result here
        // would keep that press from coming.
        codex.begin("chat_reply",
                    {{"turnId", codex.call("chat_next")["turnId"]}, {"text", "A small boat sailed across the water."}});
        if (!app.press("Send once"))
            return failed(app);
        // A recorder that has ended ends the wait too, and the check after it then fails the try,
        // so a lost device does not cost the full waiting time.
        const auto heardOrStopped = [&] { return loudSeconds(microphone.samples()) > 0.3 || microphone.ended(); };
        return waitUntil(heardOrStopped) && !microphone.ended() && succeeded(codex.call("devices_stop")) &&
               waitUntil([] { return !hasVideoNode(Webcam::uid); });
    }));
}

TEST_F(DevicesInMeeting, ASoloTurnRunsFromTheUsersConsentToABargeInAndTheWithdrawal)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        zoom.joinOnThePair({{"muted", false}});
        InstalledApp app;
        Assistant codex;
        codex.await("control_peer", none, succeed());
        if (!has(codex.call("devices_configure", soloTest), succeed()) ||
            !has(codex.call("devices_setup"), succeed()) || !app.shows("Divu  ·  Codex"))
            return failed(app);
        saveScreenshot("devices-proposal");
        if (!app.press("I consent to my AI agent fully controlling Sollerin™") ||
            !app.shows("Waiting for Codex", 15s) ||
            !has(codex.call("handoff_status"), {{"phase", "armed"}, {"zoomMicControl", true}}))
            return failed(app);
        saveScreenshot("devices-armed");
        if (!has(codex.call("sollerin_chat_connect"), succeed()))
            return failed(app);

        // The reader is opened first and the question spoken only when the status says listening,
        // so nothing is said too early. A null Json stands for a failure, which has() refuses
        // because it is no object.
        const auto ask = [&](const QString& question) {
            const int reader = codex.begin("chat_next");
            if (!reaches(app, "status", {{"phase", "listening"}}))
                return Json();
            say(zoom, question);
            return codex.finish(reader);
        };
        Json turn = ask("Divu, can you tell me a short story?");
        if (!has(turn, {{"text", "Divu can you tell me a short story"}}) ||
            !has(codex.call("chat_reply", {{"turnId", turn["turnId"]},
                                           {"text", "Once upon a time a small boat sailed across the water."}}),
                 {{"status", "accepted"}}))
            return failed(app);
        const auto heard = resample(zoom.heard(), 48'000, Recognizer::sampleRate);
        if (!Recognizer::load()->transcribe(pcmFromFloats(*heard))->text.contains("small boat"))
            return failed(app);

        turn = ask("Divu, how many people are in the meeting?");
        // heard() still holds the first answer, so later sound is measured against this mark. With
        // 3 seconds before, playback counts as begun above 3.5, and after the interruption the
        // total may not pass 7.
        const double before = loudSeconds(zoom.heard());
        // Five repeats make the answer far longer than the 4 seconds allowed below, so staying
        // within them shows that it was cut off.
        const int reply = codex.begin(
            "chat_reply",
            {{"turnId", turn["turnId"]},
             {"text", QString("There are only two people in the room this morning, ").repeated(5) + "no more."}});
        if (!reaches(app, "status", {{"phase", "speaking"}}) ||
            !waitUntil([&] { return loudSeconds(zoom.heard()) > before + 0.5; }))
            return failed(app);
        saveScreenshot("devices-speaking");
        say(zoom, "Wait a moment, I have another question for you.");
        if (!has(codex.finish(reply), {{"playback", "interrupted"}}) || loudSeconds(zoom.heard()) > before + 4)
            return failed(app);

        // Speaking over the host ends the reply and not the session: the devices stay on until
        // consent is withdrawn.
        return has(app.request("status"), {{"devices", true}}) && app.press("Withdraw Consent") &&
               reaches(app, "status", {{"devices", false}, {"phase", "idle"}}) &&
               has(codex.call("handoff_status"), {{"phase", "blocked"}, {"reason", "revoked"}});
    }));
}

// Between the user's consent and the handover stand the two permissions, each asked for in turn.
TEST_F(DevicesInMeeting, AHandoverAsksForTheMicrophoneAndThenForAccessibility)
{
    EXPECT_TRUE(onceUndisturbed([] {
        // Set inside the try, since an earlier try may already have answered with Allow.
        for (const auto permission : {Permission::accessibility, Permission::microphone})
            storePermission(permission, PermissionStatus::notDetermined);
        MeetingClient zoom;
        zoom.joinOnThePair();
        InstalledApp app;
        Assistant codex;
        codex.await("control_peer", none, succeed());
        if (!has(codex.call("devices_configure", soloTest), succeed()) ||
            !has(codex.call("devices_setup"), succeed()) || !app.press("Device options…") ||
            !app.press("I tested Zoom in both directions with 2ch as mic and 16ch as speaker.") ||
            !app.press("Solo Zoom test · Skip individual text reviews") || !app.shows("Hand over asks for Microphone"))
            return failed(app);
        saveScreenshot("devices-solo-options");
        // The sheet closes a moment after the press, and until then the panel is busy.
        if (!app.press("Done") || !has(codex.await("devices_configure", soloTest, succeed()), succeed()) ||
            !has(codex.call("devices_setup"), succeed()) ||
            !app.press("I consent to my AI agent fully controlling Sollerin™") ||
            !app.shows("Waiting for macOS microphone access"))
            return failed(app);
        saveScreenshot("devices-preflight-microphone");
        // The first Allow settles the microphone, and only then does the next request appear. The
        // handover is armed after the second.
        if (!app.press("Allow") || !app.shows("Waiting for macOS ("))
            return failed(app);
        saveScreenshot("devices-preflight-accessibility");
        return app.press("Allow") && app.shows("Waiting for Codex", 15s) &&
               has(codex.call("handoff_status"), {{"phase", "armed"}, {"zoomMicControl", true}}) &&
               app.press("Withdraw Consent") && reaches(app, "status", {{"devices", false}});
    }));
}

TEST_F(DevicesInMeeting, AKilledAssistantStopsEverything)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        zoom.joinOnThePair({{"muted", false}});
        InstalledApp app;
        Assistant codex;
        if (!commit(codex, merged(soloTest, {{"webcam", true}}), "devices_commit_handoff") ||
            !reaches(app, "devices_status", {{"ready", true}}) || !has(codex.call("sollerin_chat_connect"), succeed()))
            return failed(app);
        // Without a receiver videoSubscriber would not turn true, and the kill below is meant to
        // hit a session whose video and question call are both in use.
        const auto receiver = startVideoConsumer(LiveAvatarOutput::node, {.lastPixelOnly = true});
        codex.begin("chat_next");
        if (!reaches(app, "status", {{"phase", "listening"}}) ||
            !reaches(app, "devices_status", {{"videoSubscriber", true}}))
            return failed(app);

        // SIGKILL gives the assistant no chance to sign off, so the application has to notice the
        // loss by itself.
        kill(codex.pid(), SIGKILL);
        // The null lies underneath the real status, so a status without lastFailure passes like
        // one where it is null. A recorded loss replaces it and fails the check.
        return reaches(app, "status", {{"devices", false}}) &&
               has(merged({{"lastFailure", nullptr}}, app.request("devices_status")), {{"lastFailure", nullptr}}) &&
               waitUntil([] { return !hasVideoNode(LiveAvatarOutput::node); });
    }));
}

TEST_F(DevicesInMeeting, ARouteLostBeforeTheChatConnectsGivesTheRoomBack)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        zoom.joinOnThePair();
        InstalledApp app;
        Assistant codex;
        if (!commit(codex, soloTest, "devices_commit_handoff") || !app.shows("Waiting for Codex"))
            return failed(app);
        // No chat has connected yet, so the window must fall back to its start and offer no
        // consent to withdraw.
        zoom.leaveMeeting();
        return app.shows("Talk to Divu") && app.shows("Connect Codex…") && !app.find("Withdraw Consent");
    }));
}

TEST_F(DevicesInMeeting, AHandoverThatNobodyTakesUpExpires)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        zoom.joinOnThePair();
        InstalledApp app;
        Assistant codex;
        // Nothing here ends the handover; the wait of up to 300 seconds is for it to run out by
        // itself.
        return commit(codex, soloTest, "devices_commit_handoff") && app.shows("Waiting for Codex") &&
               app.shows("Talk to Divu", 300s) && has(app.request("status"), {{"devices", false}}) &&
               has(codex.call("handoff_status"), {{"phase", "blocked"}, {"reason", "handoffExpired"}});
    }));
}

TEST_F(DevicesInMeeting, TheAssistantTakesOverRunningDevicesToListenAndLeavesThemRunning)
{
    EXPECT_TRUE(onceUndisturbed([] {
        MeetingClient zoom;
        zoom.joinOnThePair();
        InstalledApp app;
        Assistant codex;
        if (!commit(codex, soloTest, "devices_commit") || !reaches(app, "devices_status", {{"ready", true}}))
            return failed(app);
        // The devices were committed without a handover, so the assistant needs a second review
        // and its ticket to start listening.
        const Reply review = codex.call("listening_review");
        if (!has(review, {{"ready", true}, {"handoffClient", "codex"}}) ||
            !has(codex.call("listening_commit", {{"ticket", review["ticket"]}}), succeed()) ||
            !app.shows("Waiting for Codex"))
            return failed(app);
        return has(app.request("status"), {{"devices", true}}) && succeeded(codex.call("devices_stop")) &&
               reaches(app, "status", {{"devices", false}});
    }));
}

// A child of a native device session, or a service of the desktop, that dies during it. The session ends with the
// sentence for its loss, closes the microphone and leaves nothing of the session behind; where nothing of the session
// needs what died, it carries on. Either way the window still answers and the next session starts.
struct KilledChild {
    // Becomes part of the test's name and the screenshot's, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    QByteArray commandLine;
    // None where the session carries on.
    const char* sentence;
};

// GoogleTest finds this through the namespace of the type. Without it a failure would print the
// parameter as raw bytes.
void PrintTo(const KilledChild& child, std::ostream* stream)
{
    *stream << child.name;
}

class AKilledChildOfADeviceSession : public DevicesInMeeting, public testing::WithParamInterface<KilledChild> {};

bool beginNativeSession(const InstalledApp& app, Assistant& codex)
{
    // Ready alone is not enough: the host must be seen in the webcam, so that a kill right after
    // it hits a session that delivers frames. The same check shows later that a new session works.
    return commit(codex, {{"route", "native"}, {"mic", true}, {"speaker", false}, {"webcam", true}},
                  "devices_commit") &&
           reaches(app, "devices_status", {{"ready", true}}) && showsTheHost(Webcam::uid);
}

bool endsWith(const InstalledApp& app, const QString& sentence)
{
    return reaches(app, "status", {{"devices", false}}) && app.shows(sentence) && microphonesClosed() &&
           waitUntil([] { return processesWith("SollerinCameraLink").empty() && !hasVideoNode(Webcam::uid); });
}

bool carriesOn(const InstalledApp& app, Assistant& codex)
{
    // Asked once and without waiting, since a session that carries on must be ready at this moment
    // too. It is stopped here so that either outcome leaves no devices running before the next
    // session.
    return has(app.request("devices_status"), {{"active", true}, {"ready", true}}) && showsTheHost(Webcam::uid) &&
           succeeded(codex.call("devices_stop")) && waitUntil([] { return !hasVideoNode(Webcam::uid); });
}

TEST_P(AKilledChildOfADeviceSession, EndsTheSessionWithItsSentenceOrLeavesItRunning)
{
    const KilledChild& child = GetParam();
    EXPECT_TRUE(onceUndisturbed([&] {
        InstalledApp app;
        Assistant codex;
        if (!app.press("Devices…") || !app.press("Enable webcam…") || !app.shows("Webcam extension approved") ||
            !app.press("Done") || !waitUntil([&] { return !app.find("Run local check"); }) ||
            !beginNativeSession(app, codex))
            return failed(app);

        const auto victims = processesWith(child.commandLine);
        // With no process found nothing would be killed, and the case that carries on would pass
        // without a test.
        if (victims.empty())
            return failed(app);
        for (const pid_t pid : victims)
            kill(pid, SIGKILL);
        // Signal 0 is not delivered and only tells whether the process still exists. Judging
        // before the victims are gone could find the session as it was before the loss.
        if (!waitUntil([&] { return std::ranges::none_of(victims, [](pid_t pid) { return kill(pid, 0) == 0; }); }) ||
            !(child.sentence ? endsWith(app, child.sentence) : carriesOn(app, codex)))
            return failed(app);
        saveScreenshot(QString("killed-") + child.name);

        return beginNativeSession(app, codex) && succeeded(codex.call("devices_stop")) &&
               waitUntil([] { return !hasVideoNode(Webcam::uid); });
    }));
}

// The keyring is the desktop's own, so it comes last.
INSTANTIATE_TEST_SUITE_P(
    Children, AKilledChildOfADeviceSession,
    testing::Values(KilledChild{"cameraLink", "SollerinCameraLink",
                                "The webcam connection closed. Check macOS approval and try again."},
                    KilledChild{"cameraExtension", "SollerinCameraExtension",
                                "The webcam connection closed. Check macOS approval and try again."},
                    KilledChild{"audioDriver", "Sollerin.driver",
                                "Audio ownership could not be renewed. Check the devices before restarting."},
                    KilledChild{"keyring", "gnome-keyring-daemon", nullptr}),
    [](const testing::TestParamInfo<KilledChild>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sollerin
