#include "platform/audio/Pcm.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/provider/LoopbackProvider.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "tests/support/zoom/MeetingClient.h"

namespace sollerin {
namespace {

const QString handOver = "I consent · Hand over these controls to my AI agent";
// The people, seconds and avatar values are the same as those given to consent_prepare below. The
// credential "once" goes with the key that is typed into the review.
const Json plan = {{"mode", "gpt_live"}, {"people", 2},    {"seconds", 300},      {"floor", "conversation"},
                   {"window", "off"},    {"avatar", true}, {"credential", "once"}};

// Waits for the condition, unless the session ends first.
bool whileRunning(Assistant& assistant, const std::function<bool(const Reply&)>& condition)
{
    Reply status;
    bool holds = false;
    // Polling stops in two cases, and holds tells them apart. The condition is tested before the
    // phase, so it can still succeed on the status of a finished session.
    const auto settled = [&] {
        status = assistant.call("live_feed_status", {{"explain", true}});
        holds = condition(status);
        return holds || status["phase"] == "finished";
    };
    // The last status is printed on a timeout and on an early end alike, since the callers only
    // pass on false.
    if (!waitUntil(settled) || !holds)
        std::cerr << status << '\n';
    return holds;
}

bool reaches(Assistant& assistant, const char* key, const char* word)
{
    return whileRunning(assistant, [&](const Reply& status) { return textAt(status, key) == word; });
}

// The devices rightly give up when the machine stalls, so the meeting gets several tries.
TEST(RealtimeMeeting, NothingIsSentUntilEveryoneAgreedAndANewcomerEndsIt)
{
    for (const auto permission : {Permission::accessibility, Permission::microphone})
        storePermission(permission, PermissionStatus::authorized);

    EXPECT_TRUE(onceUndisturbed([] {
        LoopbackProvider provider;
        provider.installApp();
        MeetingClient zoom;
        InstalledApp app;
        Assistant codex;
        EXPECT_EQ(codex.call("live_feed_request", plan)["reason"], "virtual_pair_required");
        EXPECT_TRUE(succeeded(codex.call(
            "devices_configure", {{"route", "compatibility"}, {"mic", true}, {"speaker", true}, {"webcam", false}})));
        zoom.joinOnThePair({{"participants", 3}, {"muted", true}});

        const Reply check =
            codex.call("consent_prepare", {{"people", 2}, {"seconds", 300}, {"avatar", true}, {"method", "spoken"}});
        // Same plan plus the session of the consent check, which is what ties the request to the
        // people asked.
        const Json consented = merged(plan, {{"consentSession", check["session"]}});
        // Until the last person has confirmed, the bare plan is busy, the plan with the consent
        // session is denied, and so is a start. The round for the second person shows that one
        // confirmation of two is not enough.
        for (const char* person : {"Person 1 of 2", "Person 2 of 2"}) {
            if (!app.shows(person))
                return false;
            EXPECT_EQ(codex.call("live_feed_request", plan), refuse(Refusal::busy));
            EXPECT_EQ(codex.call("live_feed_request", consented), refuse(Refusal::denied));
            EXPECT_EQ(codex.call("live_feed_start"), refuse(Refusal::denied));
            saveScreenshot("realtime-consent");
            if (!app.press("They agreed privately"))
                return false;
        }
        // The order matters: the accepted request opens the review, the key is typed there, and
        // only then are the controls handed over. The || chain stops at the first step that fails.
        if (!app.shows("Everyone confirmed") || codex.call("live_feed_request", consented)["phase"] != "review" ||
            !app.shows("Private OpenAI project key") || !runOnDesktop("xdotool", {"type", LoopbackProvider::key}) ||
            !app.press(handOver) || !reaches(codex, "phase", "armed"))
            return false;

        codex.call("live_feed_start");
        if (!reaches(codex, "reason", "zoom_mic_muted"))
            return false;
        // Started but still muted in the meeting, the session has not opened anything at the
        // provider.
        EXPECT_FALSE(provider.received.has("session.start"));
        zoom.change({{"muted", false}});
        if (!reaches(codex, "phase", "listening"))
            return false;

        // The receiver stays to the end: one that leaves ends the session.
        const ChildProcess receiver = startVideoConsumer("com.quorvanestudio.sollerin.avatar", {.lastPixelOnly = true});
        // The zero deadline makes this a mere look at the pipe, so whileRunning does the waiting
        // and notices a session that ends.
        if (!whileRunning(codex, [&](const Reply&) { return waitUntilReadable(receiver.output.get(), Deadline(0s)); }))
            return false;

        zoom.say({48'000, 1, tone(440, 2, 48'000)});
        provider.speak(tone(880, 2, 16'000), "A tone.");
        // Each direction has its own pitch, 440 Hz towards the provider and 880 Hz towards the
        // meeting, so a sound that comes back to its sender cannot pass for the other one. More
        // than a second of each must arrive.
        const auto bothWays = [&](const Reply&) {
            return secondsOfTone(floatsFromPcm(samplesOf<std::int16_t>(provider.heard)), 440, 24'000) > 1 &&
                   secondsOfTone(zoom.heard(), 880, 48'000) > 1;
        };
        if (!whileRunning(codex, bothWays))
            return false;
        saveScreenshot("realtime-meeting");

        zoom.change({{"recording", true}});
        const auto announcesRecording = [&](const Reply&) {
            return codex.call("live_media", {{"action", "status"}})["notice"] == "recordingAndLive";
        };
        if (!whileRunning(codex, announcesRecording))
            return false;

        // The meeting was joined with three participants, so a fourth changes the roster.
        zoom.change({{"participants", 4}});
        return reaches(codex, "reason", "roster_changed");
    }));
}

} // namespace
} // namespace sollerin
