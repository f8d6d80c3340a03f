#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/realtime_audio/LiveFeedIO.h"
#include "Sollerin/realtime_audio/LiveKey.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "platform/audio/AudioServer.h"
#include "platform/core/Timer.h"
#include "platform/system/Permissions.h"
#include "tests/support/main/Testing.h"
#include "tests/support/meeting/MeetingPeer.h"
#include "tests/support/sound/Sound.h"

namespace sollerin {
namespace {

constexpr int wireRate = LivePCM::wireRate;

// Stands where the worker would, and keeps what the route sends.
struct Worker {
    // The permission is recorded before a route is started, so that the microphone counts as
    // authorized.
    Worker() { storePermission(Permission::microphone, PermissionStatus::authorized); }

    LiveAudioRoute::Pipe pipe()
    {
        return [this](const Json& message) {
            // The wire is written by the route and read by the test, so both take the lock. The
            // pipe accepts each message, which keeps a full pipe out of these tests.
            const std::lock_guard lock(mutex);
            wire += QByteArray::fromBase64(textAt(message, "audio")->toUtf8());
            return true;
        };
    }

    double secondsHeard(double hertz)
    {
        const std::lock_guard lock(mutex);
        return secondsOfTone(floatsFromPcm(samplesOf<std::int16_t>(wire)), hertz, wireRate);
    }

    // Starts the route and gives it one second of a 1 kHz reply.
    bool reply(LiveAudioRoute& route)
    {
        route.failed = [this] { failed = true; };
        route.level = [this](float level) { loudest = std::max(loudest, level); };
        return route.start(uptime() + 600) && route.enqueue(sampleBytes(tone(1000, 1, wireRate)), uptime() + 600);
    }

    bool awaitInput()
    {
        return waitUntil([this] {
            const std::lock_guard lock(mutex);
            // Ends on failure as well, to avoid waiting in vain. A true result therefore does not
            // prove that input came, and awaitQuiet is what turns a failure into false.
            return failed || !wire.isEmpty();
        });
    }

    bool awaitQuiet(LiveAudioRoute& route)
    {
        return waitUntil([&] { return failed || route.playbackSnapshot()["quiet"] == true; }) && !failed;
    }

    std::mutex mutex;
    QByteArray wire;
    bool failed = false;
    float loudest = 0;
};

TEST(MeetingRoute, CarriesSoundBothWaysAtOnce)
{
    EXPECT_TRUE(onceUndisturbed([] {
        Worker worker;
        const auto meeting = MeetingPeer::join();
        const auto audio =
            std::make_shared<DeviceAudio>(DeviceSelection::audio, BlackHoleAudioBus::confirmedZoomPair());
        Timer beat;
        // Renews the hold on the device audio every 300 ms for as long as the test body runs.
        beat.repeat(300ms, [&] { audio->renew(); });
        LiveFeedIO route(audio, worker.pipe());
        if (!audio->acquire() || !worker.reply(route) || !worker.awaitInput())
            return false;
        // Speaks only after input has begun to arrive, or the start of the one-second tone could
        // be lost and the 0.97 seconds missed.
        meeting->say({wireRate, 1, tone(400, 1, wireRate)});
        return worker.awaitQuiet(route) && worker.loudest > 0.9 &&
               waitUntil([&] { return worker.secondsHeard(400) > 0.97; }, 3s) &&
               secondsOfTone(meeting->heard(), 1000, 48'000) > 0.97;
    }));
}

TEST(OwnDevicesRoute, CarriesSoundBothWaysAtOnce)
{
    const QTemporaryDir folder;
    writeTestFile(folder.filePath("question.wav"), Wav{wireRate, 1, tone(400, 1, wireRate)}.encode());
    EXPECT_TRUE(onceUndisturbed([&] {
        Worker worker;
        // The recorder is set up before the reply is queued, so that it catches the tone from its
        // beginning.
        Recorder speakers("desk-speakers");
        LiveMacAudio route(worker.pipe());
        return route.pin() && worker.reply(route) && worker.awaitInput() &&
               runOnDesktop("desktop-say", {folder.filePath("question.wav")}) && worker.awaitQuiet(route) &&
               worker.loudest > 0.9 && worker.secondsHeard(400) > 0.9 && speakers.secondsOfTone(1000) > 0.95;
    }));
}

TEST(OwnDevicesRoute, EndsRatherThanFollowANewDefault)
{
    const auto makeDefault = [](const QString& uid) {
        return runOnDesktop("pw-metadata",
                            {"0", "default.configured.audio.sink", R"({"name":")" + uid + "\"}", "Spa:String:JSON"});
    };
    Worker worker;
    LiveMacAudio route(worker.pipe());
    ASSERT_TRUE(route.pin() && worker.reply(route));

    ASSERT_TRUE(makeDefault("BlackHole16ch_UID"));
    // The route has to report a failure by itself, and the new default must not count as
    // available.
    EXPECT_TRUE(waitUntil([&] { return worker.failed && !LiveMacAudio::available(); }));
    // The device must not be running, which shows that the reply was not moved over to it.
    EXPECT_FALSE(audioGraph()->deviceWithUid("BlackHole16ch_UID")->running);
    // Puts the default output back, so that the changed setting does not outlast this test.
    ASSERT_TRUE(makeDefault("desk-speakers"));
    EXPECT_TRUE(waitUntil(LiveMacAudio::available));
}

TEST(LiveKey, KeepsOneValidKeyInTheKeyring)
{
    const QString key = "sk-" + QString(20, 'a');
    // The shortest accepted key has 23 characters, so 22 are too few, and 23 + 489 = 512 are too
    // many. A line break, a leading space and a full stop are refused rather than trimmed.
    for (const QString& bad : {key.chopped(1), key + '\n', ' ' + key, key + '.', key + QString(489, 'a')})
        EXPECT_FALSE(LiveKey::save(bad));
    EXPECT_FALSE(LiveKey::exists());
    // Forgetting succeeds even when no key is stored.
    EXPECT_TRUE(LiveKey::forget());

    // The second save replaces the first key, so the longer one is read back.
    ASSERT_TRUE(LiveKey::save(key) && LiveKey::save(key + "b"));
    EXPECT_EQ(LiveKey::takeWithoutPrompt(), key + "b");
    EXPECT_TRUE(LiveKey::forget());
    EXPECT_FALSE(LiveKey::take());
}

} // namespace
} // namespace sollerin
