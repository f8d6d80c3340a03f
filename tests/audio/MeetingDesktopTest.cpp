#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/audio/MicPlayback.h"
#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/audio/SystemDeviceBus.h"
#include "platform/audio/AudioServer.h"
#include "platform/core/Timer.h"
#include "platform/security/Enrolment.h"
#include "platform/system/Permissions.h"
#include "tests/support/main/Testing.h"
#include "tests/support/meeting/MeetingPeer.h"
#include "tests/support/sound/Sound.h"

#include <ranges>

namespace sollerin {
namespace {

enum class Provider { native, compatibility };

// Describes the device that a test puts back after destroying it. node.name has to stay the UID by
// which the tests look the device up, and object.linger keeps the node alive after the pw-cli that
// created it has exited.
constexpr auto sixteenChannelDevice = R"({ factory.name = support.null-audio-sink, object.linger = true,
    node.name = BlackHole16ch_UID, node.description = "BlackHole 16ch", media.class = Audio/Sink, priority.session = 0,
    audio.position = [ FL FR AUX2 AUX3 AUX4 AUX5 AUX6 AUX7 AUX8 AUX9 AUX10 AUX11 AUX12 AUX13 AUX14 AUX15 ] })";

// A stand-in client in a call, and a device session that beats as the application's does.
struct Meeting {
    explicit Meeting(Provider provider)
    {
        storePermission(Permission::microphone, PermissionStatus::authorized);
        std::shared_ptr<DeviceBus> bus;
        if (provider == Provider::native) {
            bus = SystemDeviceBus::create();
            peer = MeetingPeer::join("com.quorvanestudio.sollerin.mic", "com.quorvanestudio.sollerin.speaker");
        } else {
            // The client joins first, because confirmedZoomPair() gives a bus only when an
            // enrolled client is already on both devices.
            peer = MeetingPeer::join();
            bus = BlackHoleAudioBus::confirmedZoomPair();
        }
        // A constructor cannot return a failure, and going on with a null bus or peer would crash
        // later.
        if (!bus || !peer)
            throw std::runtime_error("the meeting could not be set up");
        audio = std::make_shared<DeviceAudio>(DeviceSelection::audio, bus);
        EXPECT_TRUE(audio->acquire());
        beat.repeat(300ms, [this] { audio->renew(); });
    }

    // Prepares the reply as the application does, beating meanwhile, and starts it.
    bool play(double seconds)
    {
        // Clears the outcome of an earlier reply, which ended() would otherwise take for this
        // one's.
        outcome.reset();
        std::optional<std::shared_ptr<MicPlayback>> prepared;
        MicPlayback::prepare(audio, tone(1000, seconds, 24'000), 24'000, [&](auto made) { prepared = made; });
        if (!waitUntil([&] { return prepared.has_value(); }) || !*prepared)
            return false;
        playback = *prepared;
        return playback->start([this](bool played) { outcome = played; });
    }

    bool ended()
    {
        return waitUntil([this] { return outcome.has_value(); });
    }

    std::unique_ptr<MeetingPeer> peer;
    std::shared_ptr<DeviceAudio> audio;
    std::shared_ptr<MicPlayback> playback;
    std::optional<bool> outcome;
    // Declared last and so destroyed first: the timer's callback uses audio, which must outlive
    // it.
    Timer beat;
};

class OnEachBus : public testing::TestWithParam<Provider> {};

TEST_P(OnEachBus, TheMeetingHearsTheWholeReply)
{
    EXPECT_TRUE(onceUndisturbed([] {
        Meeting meeting(GetParam());
        if (!meeting.play(1) || !meeting.ended() || meeting.outcome != true)
            return false;
        const auto take = samplesOf<float>(meeting.playback->referencePCM48());
        const auto matchesTake = [&] {
            const auto& heard = meeting.peer->heard();
            // The take is interleaved stereo, so frame n of the left channel is take[2 * n]. The
            // search wants all of it in one unbroken run, each sample within 1e-4, so a gap, a
            // repeat or a changed level fails. An empty take does not match either, because the
            // range found is then empty.
            const auto left = std::views::iota(std::size_t(0), take.size() / 2) |
                              std::views::transform([&](std::size_t frame) { return take[2 * frame]; });
            return !std::ranges::search(heard, left, [](float a, float b) { return std::abs(a - b) < 1e-4; }).empty();
        };
        return waitUntil(matchesTake, 3s);
    }));
}

TEST_P(OnEachBus, SpeechInTheMeetingArrivesAsATurn)
{
    EXPECT_TRUE(onceUndisturbed([] {
        Meeting meeting(GetParam());
        SpeakerTurn turn;
        std::optional<SpeakerTurn::Result> result;
        double loudest = 0;
        turn.start(
            meeting.audio, {}, {}, [&](double level) { loudest = std::max(loudest, level); },
            [&](auto heard) { result = heard; });
        Wav speech{16'000, 1, tone(400, 1, 16'000)};
        // Puts 8,000 / 16,000 = half a second of silence before the tone, so that its onset falls
        // inside the stream and not at its very start.
        speech.samples.insert(speech.samples.begin(), 8'000, 0);
        meeting.peer->say(speech);
        if (!waitUntil([&] { return result.has_value(); }) || !*result)
            return false;
        return loudest > 0.5 && secondsOfTone(floatsFromPcm(Wav::decode(**result)->samples), 400, 16'000) > 0.97;
    }));
}

TEST_P(OnEachBus, NothingIsHeardOnceTheApplicationStopsBeating)
{
    // The lease takes more than a second to lapse, and a stall of a sixth of a second anywhere in it ends the audio
    // window first, so on a loaded machine this scenario is disturbed more often than the short ones.
    constexpr int tries = 15;
    EXPECT_TRUE(onceUndisturbed(
        [] {
            Meeting meeting(GetParam());
            if (!meeting.play(20))
                return false;
            meeting.beat.stop();
            if (!meeting.ended())
                return false;
            EXPECT_EQ(meeting.outcome, false);
            EXPECT_LT(secondsOfTone(meeting.peer->heard(), 1000, 48'000), 1.4);
            const auto reason = meeting.playback->failure()->reason;
            // The reason can hold a Fault or a DeviceLoss, and the conversion wraps the expected
            // value in the same type to compare them. The driver's lapse shows as lost ownership,
            // the pair's as expired audio.
            return GetParam() == Provider::native ? reason == decltype(reason)(MicPlayback::Fault::ownership)
                                                  : reason == decltype(reason)(DeviceLoss::audioExpired);
        },
        tries));
}

TEST_P(OnEachBus, AReplyDoesNotGoOnAfterTheApplicationWasPaused)
{
    EXPECT_TRUE(onceUndisturbed([] {
        Meeting meeting(GetParam());
        const auto secondsHeard = [&] { return secondsOfTone(meeting.peer->heard(), 1000, 48'000); };
        // The pause has to fall in the middle of a reply, so the tone must have been heard and the
        // reply must not have ended by itself.
        if (!meeting.play(20) || !waitUntil([&] { return secondsHeard() > 0 || meeting.outcome; }) || meeting.outcome)
            return false;
        // The shell stops its own parent, so it must be a direct child of this process. The pause
        // of 1.5 s outlasts the lease, and no beat can run during it.
        EXPECT_TRUE(runOnDesktop("sh", {"-c", "kill -STOP $PPID; sleep 1.5; kill -CONT $PPID"}));
        EXPECT_TRUE(meeting.ended() && meeting.outcome == false);
        EXPECT_FALSE(meeting.audio->renew() || meeting.audio->openMic());
        // The meeting got what was played before the pause, and nothing of it twice.
        return secondsHeard() < meeting.playback->currentTime() + 0.3;
    }));
}

TEST_P(OnEachBus, ARemovedDeviceEndsTheReply)
{
    const bool native = GetParam() == Provider::native;
    const QString uid = native ? "com.quorvanestudio.sollerin.speaker" : "BlackHole16ch_UID";
    EXPECT_TRUE(onceUndisturbed([&] {
        Meeting meeting(GetParam());
        if (!meeting.play(20))
            return false;
        // On the driver this removes the speaker while the reply plays on the mic. The session
        // holds both devices, and losing either one ends it.
        runOnDesktop("pw-cli", {"destroy", uid});
        EXPECT_TRUE(waitUntil([&] { return !audioGraph()->deviceWithUid(uid); }));
        EXPECT_TRUE(meeting.ended() && meeting.outcome == false);
        EXPECT_FALSE(meeting.audio->verify());

        // The driver is started afresh on demand. The pair's device has to be put back.
        if (!native) {
            runOnDesktop("pw-cli", {"create-node", "adapter", sixteenChannelDevice});
            EXPECT_TRUE(waitUntil(BlackHoleAudioBus::available));
        }
        // The device is back before this result is given, so another try or a later test finds the
        // pair whole.
        return native || meeting.audio->firstLoss() == DeviceLoss::streamRouteEvent;
    }));
}

INSTANTIATE_TEST_SUITE_P(Providers, OnEachBus, testing::Values(Provider::native, Provider::compatibility));

TEST(OwnDriver, ADeviceThatTheUserMadeADefaultIsNoEndpoint)
{
    const auto bus = SystemDeviceBus::create();
    ASSERT_TRUE(bus);
    const auto makeDefault = [](const char* role, const QString& node) {
        const QStringList arguments{"0", role, QString(R"({"name":"%1"})").arg(node)};
        return runBounded(Command{"/usr/bin/pw-metadata", arguments}.grantDesktop(), {.timeout = 10s}).has_value();
    };
    for (const auto& [name, role, usual] : {std::tuple{"mic", "default.audio.source", "desk-microphone"},
                                            std::tuple{"speaker", "default.audio.sink", "desk-speakers"}}) {
        EXPECT_TRUE(bus->endpoint(name)) << name;
        ASSERT_TRUE(makeDefault(role, driver::uidPrefix + QString(name)));
        EXPECT_TRUE(waitUntil([&] { return !bus->endpoint(name); })) << name;
        // The usual default has to return, both to show that the endpoint comes back and to leave
        // the desktop as it was.
        ASSERT_TRUE(makeDefault(role, usual));
        EXPECT_TRUE(waitUntil([&] { return bus->endpoint(name).has_value(); })) << name;
    }
}

TEST(CompatibilityPair, ASecondListenerOrAChangedRouteEndsTheReply)
{
    // The shared_ptr<void> can own a process or a stream alike. It stays in scope until the result
    // is judged, so the disturbance lasts that long.
    const auto endsWith = [](DeviceLoss loss, const std::function<std::shared_ptr<void>(Meeting&)>& disturb) {
        return onceUndisturbed([&] {
            Meeting meeting(Provider::compatibility);
            if (!meeting.play(20))
                return false;
            const auto disturbance = disturb(meeting);
            return meeting.ended() && meeting.playback->failure() == MicPlayback::Failure{loss} &&
                   !meeting.audio->renew() && !meeting.audio->openMic();
        });
    };
    EXPECT_TRUE(endsWith(DeviceLoss::zoomPeer, [](Meeting& meeting) {
        const QString device = QString::number(meeting.audio->micID().value_or(0));
        Command command{.executable = "/usr/bin/pw-record", .arguments = {"--target", device, "/tmp/overheard.wav"}};
        return std::make_shared<ChildProcess>(ChildProcess::launch(command.grantDesktop()).value());
    }));
    // A new device in the audio graph is enough, even though the reply does not use it.
    EXPECT_TRUE(endsWith(DeviceLoss::streamRouteEvent, [](Meeting&) {
        return std::shared_ptr(AudioStream::publish({.uid = "headset", .name = "Headset"}, [](const AudioCycle&) {}));
    }));
}

TEST(CompatibilityPair, TellsWhoIsOnTheRoutesAndAdmitsOnlyTheEnrolledClient)
{
    const auto becomes = [](const char* use) {
        return waitUntil([&] { return BlackHoleRoutes::callEvidence()["routeUse"] == use; });
    };
    EXPECT_TRUE(becomes("clear"));
    const auto peer = MeetingPeer::join();
    EXPECT_TRUE(becomes("zoomDuplex"));
    const auto routes = BlackHoleRoutes::current().value();
    EXPECT_TRUE(routes.zoomLaunch(routes.verifiedZoomDuplexPeer().value()));

    // The client's streams stay as they are and only its enrolment goes. The same two-way use then
    // counts as plain duplex, and the pair is no longer confirmed.
    ASSERT_TRUE(unenrol(ProgramRole::zoom));
    EXPECT_TRUE(becomes("duplex"));
    EXPECT_FALSE(BlackHoleAudioBus::confirmedZoomPair());
    // Without its speaker the client uses one direction only. Once it has both again, a second
    // client turns the routes into shared ones.
    peer->selectSpeaker("none");
    EXPECT_TRUE(becomes("partial"));
    peer->selectSpeaker("BlackHole16ch_UID");
    const auto second = MeetingPeer::join();
    EXPECT_TRUE(becomes("shared"));
}

TEST(CompatibilityPair, AClientThatSpeaksPulseAudioIsKnownByItsOwnProcess)
{
    const QString program = "/usr/bin/gst-launch-1.0";
    ASSERT_TRUE(enrol(ProgramRole::zoom, program));
    // Two pipelines in one process, one recording from the first device and one playing to the
    // second, make this client duplex.
    Command command{.executable = program,
                    .arguments = QString("pulsesrc device=BlackHole2ch_UID ! fakesink audiotestsrc ! pulsesink "
                                         "device=BlackHole16ch_UID")
                                     .split(' '),
                    .environment = {{"HOME", QDir::homePath()}}};
    auto client = ChildProcess::launch(command.grantDesktop());
    const auto routes = BlackHoleRoutes::current().value();
    std::optional<AudioProcessId> peer;
    // The routes were taken once, perhaps before the client's streams existed, so asking the same
    // object again must give the present state.
    ASSERT_TRUE(waitUntil([&] { return (peer = routes.verifiedZoomDuplexPeer()).has_value(); }));
    // A PulseAudio client reaches the audio server through another process, and the PID found must
    // be the client's own.
    EXPECT_EQ(routes.zoomLaunch(*peer).value().pid, client->pid());

    client->kill();
    EXPECT_TRUE(waitUntil([&] { return !audioGraph()->process(*peer); }));
}

TEST(CompatibilityPair, OnlyOneBusHoldsItAtATime)
{
    // Two separate buses ask for different devices, mic and speaker, yet the pair is held as a
    // whole until the first one stops.
    DeviceAudio first(DeviceSelection::mic, BlackHoleAudioBus::create());
    DeviceAudio second(DeviceSelection::speaker, BlackHoleAudioBus::create());
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    first.stop();
    EXPECT_TRUE(second.acquire());
}

} // namespace
} // namespace sollerin
