/*
 * Drives two live audio routes, one over a virtual device pair and one over the machine's own
 * devices, with a fake clock, fake devices and a fake pipe. Both fixtures inherit the clock, the
 * pipe and the list of endings, and catch the buffers that a route passes to its open callback. A
 * test queues wire audio, moves the clock, ticks the route by hand, then plays or records through
 * a buffer as a device would. The order counts: queued audio is expected at the device only after
 * a tick.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/BlackHoleBuffer.h"
#include "Sollerin/realtime_audio/LiveFeedIO.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "Sollerin/realtime_audio/MacLiveIO.h"
#include "platform/audio/Pcm.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

// Wire samples take two bytes, so 1000 bytes make 500 of them. 16,384 / 32,768 is 0.5, which a
// float holds exactly, so the play helpers can count voice by comparing with 0.5F.
QByteArray voice(std::size_t bytes)
{
    return sampleBytes(std::vector<std::int16_t>(bytes / 2, 16'384));
}

TEST(LivePCM, AveragesPairsAcrossChunksAndRefusesWhatIsNoSound)
{
    LivePCM converter;
    EXPECT_EQ(converter.mono(sampleBytes(std::array{0.5F, 0.5F})), "");
    // The lone frame from the first call pairs up with the first one here, so six stereo frames
    // make three mono samples. 0.5 × 32,767 rounds to 16,384, 2 is clipped to full scale, and -1
    // becomes -32,767, not -32,768.
    const auto wire = converter.mono(sampleBytes(std::array{0.5F, 0.5F, 2.F, 2.F, 2.F, 2.F, -1.F, -1.F, -1.F, -1.F}));
    EXPECT_THAT(samplesOf<std::int16_t>(*wire), testing::ElementsAre(16'384, 32'767, -32'767));
    // In turn: one and a half stereo float frames, 4,097 frames where 4,096 would fill 32,768
    // bytes, and a value that is not a number.
    for (const QByteArray& bad : {QByteArray(12, 0), QByteArray(32'776, 0), sampleBytes(std::array{NAN, 0.F})})
        EXPECT_FALSE(converter.mono(bad));

    // One wire sample becomes two stereo frames, hence four floats. This direction divides by
    // 32,768, so the lowest sample lands on exactly -1.
    const auto stereo = LivePCM::stereo(sampleBytes(std::array<std::int16_t, 1>{-32'768}));
    EXPECT_THAT(samplesOf<float>(stereo->frames), testing::ElementsAre(-1, -1, -1, -1));
    EXPECT_EQ(stereo->level, 1);
    // Nothing, half a sample, and 2,049 samples.
    for (const int size : {0, 1, 4098})
        EXPECT_FALSE(LivePCM::stereo(QByteArray(size, 0)));
}

// A route's own timer keeps ticking in these tests, but with the clock and the devices standing still a further tick
// changes nothing that they look at.
class Route : public testing::Test {
protected:
    void watch(LiveAudioRoute& route)
    {
        route.failed = [this] { endings << "failed"; };
        route.expired = [this] { endings << "expired"; };
    }

    // Endings that still wait in the main loop are delivered first, so an empty list means that
    // none was reported.
    QStringList ended()
    {
        drainMainLoop();
        return endings;
    }

    // These are atomic because a route's own timer may read them while the test changes them.
    std::atomic<double> now = 100;
    std::atomic<bool> pipeOpen = true;
    std::atomic<qsizetype> sentBytes = 0;
    QStringList endings;
    // Bytes are counted before the answer is given, so audio offered to a closed pipe shows up in
    // the total as well.
    const LiveAudioRoute::Pipe pipe = [this](const Json& message) {
        sentBytes += QByteArray::fromBase64(textAt(message, "audio")->toUtf8()).size();
        return pipeOpen.load();
    };
};

class MeetingRoute : public Route {
protected:
    MeetingRoute()
    {
        BlackHoleAudioBus::Backend hardware;
        hardware.current = [] { return BlackHoleRoutes{7, 8}; };
        hardware.permitted = [] { return true; };
        // This clock counts nanoseconds and the route's counts seconds. Both read the same value,
        // so they cannot drift apart.
        hardware.clock = [this] { return std::uint64_t(now * 1e9); };
        hardware.claim = [] { return [] {}; };
        hardware.zoomPair = [](const BlackHoleRoutes&) { return AudioProcessId{12}; };
        // The microphone and the speaker are opened through the same callback, and the ring itself
        // tells which of the two it serves.
        hardware.open = [this](AudioDeviceId, AudioProcessId, std::shared_ptr<BlackHoleBuffer> ring) {
            (ring->mic() ? mic : speaker) = ring;
            return [] { return true; };
        };
        audio = std::make_shared<DeviceAudio>(DeviceSelection::audio, BlackHoleAudioBus::confirmedZoomPair(hardware));
        EXPECT_TRUE(audio->acquire());
        route = std::make_unique<LiveFeedIO>(audio, pipe, [this] { return now.load(); });
        watch(*route);
        // The second argument caps later extensions. 7301 lies 7,201 seconds after the clock's 100
        // and is refused, yet the same route can still be started with a nearer cap.
        EXPECT_FALSE(route->start(100.5, 7301));
        EXPECT_EQ(route->failureCode(), "input_open");
        EXPECT_TRUE(route->start(100.5, 101));
    }

    void pass(double seconds)
    {
        now += seconds;
        route->tick();
    }

    // Plays that many frames and says how many of them were voice.
    std::int64_t play(std::size_t frames)
    {
        // Holding the lock over the whole pull keeps work that needs it from slipping in between
        // two blocks.
        const auto lock = audio->hold();
        std::vector<float> block(2 * frames);
        // A block is at most 8,192 floats, or 4,096 stereo frames, so 13,000 frames go out as
        // three full blocks and one of 712. Sample times run on without a gap from block to block
        // and from call to call.
        for (std::span rest(block); !rest.empty();) {
            const auto cycle = rest.first(std::min<std::size_t>(rest.size(), 8192));
            mic->process({cycle, 2, std::exchange(micTime, micTime + std::ssize(cycle) / 2)});
            rest = rest.subspan(cycle.size());
        }
        return std::ranges::count(block, 0.5F) / 2;
    }

    Json snapshot(const char* key) { return route->playbackSnapshot()[key]; }

    std::int64_t micTime = 0;
    std::shared_ptr<BlackHoleBuffer> mic;
    std::shared_ptr<BlackHoleBuffer> speaker;
    std::shared_ptr<DeviceAudio> audio;
    std::unique_ptr<LiveFeedIO> route;
};

// 1000 bytes are 500 wire samples and 1,000 device frames. They wait through the first 60 ms, then
// are padded with silence to 4,800.
TEST_F(MeetingRoute, AShortReplyWaitsIsPaddedAndEndsOnlyWhenPlayedOut)
{
    EXPECT_FALSE(route->enqueue(QByteArray(3, 0), 200));
    EXPECT_EQ(route->failureCode(), "output_format");
    ASSERT_TRUE(route->enqueue(voice(1000), 200));
    pass(0.06);
    EXPECT_EQ(snapshot("queuedFrames"), 1000);
    pass(0.06);
    EXPECT_EQ(snapshot("queuedFrames"), 4800);

    // This leaves 3,799 frames. Topping up to 4,800 would take 1,001, but a wire sample fills two
    // frames, so 1,000 are added.
    EXPECT_EQ(play(1001), 1000);
    pass(0.06);
    EXPECT_EQ(snapshot("queuedFrames"), 4799) << "a wire sample is never split";
    pass(0.06);
    pass(0);
    EXPECT_FALSE(mic->retired());
    play(4799);
    pass(0.01);
    EXPECT_TRUE(mic->retired());
    EXPECT_EQ(route->failureCode(), std::nullopt);
    EXPECT_THAT(ended(), testing::IsEmpty());
}

TEST_F(MeetingRoute, ACutSilencesAtOnceAndRunningDryMidReplyFails)
{
    // With nothing queued there is nothing to cut, so this call does not count and the total below
    // is 1.
    route->cut();
    ASSERT_TRUE(route->enqueue(voice(30'000), 200));
    pass(0);
    route->cut();
    EXPECT_EQ(play(100), 0);
    EXPECT_EQ(snapshot("cutCount"), 1);

    ASSERT_TRUE(route->enqueue(voice(30'000), 200));
    pass(0);
    // The reply holds 30,000 frames, but one tick has put only 12,288 of them in the buffer. Those
    // fill three blocks of 4,096, and the fourth finds none: a gap in the middle of a reply.
    EXPECT_EQ(play(13'000), 12'288);
    pass(0);
    EXPECT_THAT(ended(), testing::ElementsAre("failed"));
    EXPECT_EQ(route->failureCode(), "mic_underrun");
    EXPECT_EQ(snapshot("gapCount"), 1);
}

TEST_F(MeetingRoute, AReplyEndsWithItsFirstWindowAndTheRouteWithItsExtendedTime)
{
    // The second piece allows more time but joins a reply whose window closes at 100.05. At 100.06
    // the whole reply is therefore silent.
    ASSERT_TRUE(route->enqueue(voice(10'000), 100.05));
    ASSERT_TRUE(route->enqueue(voice(10'000), 200));
    pass(0);
    pass(0.06);
    EXPECT_EQ(play(100), 0);

    EXPECT_FALSE(route->extend(101.5, true));
    EXPECT_TRUE(route->extend(100.8, true));
    // Seven steps lead from 100.06 to 100.76, past the first end of 100.5 but short of 100.8. The
    // eighth crosses it.
    for (int step = 0; step < 7; ++step)
        pass(0.1);
    EXPECT_THAT(ended(), testing::IsEmpty());
    pass(0.1);
    EXPECT_THAT(ended(), testing::ElementsAre("expired"));
    EXPECT_FALSE(route->start(200));
    EXPECT_FALSE(audio->firstLoss());
}

TEST_F(MeetingRoute, AWorkerThatTakesNoAudioFailsTheRoute)
{
    pipeOpen = false;
    // 100 frames of 16 channels become 50 wire samples, which are 100 bytes.
    std::vector<float> block(16 * 100);
    speaker->process({block, 16, 0});
    pass(0);
    EXPECT_EQ(sentBytes, 100);
    EXPECT_EQ(route->failureCode(), "input_pipe");
    EXPECT_TRUE(speaker->retired());
}

class OwnDevicesRoute : public Route {
protected:
    OwnDevicesRoute() { restart(); }

    void restart()
    {
        // The old route goes first, so that its timer cannot go on using the state that is reset
        // below.
        route.reset();
        LiveMacAudio::Backend backend;
        backend.route = [this] { return MacLivePair{{inputDevice, "in", 24'000, 1}, {2, "out", 24'000, 2}}; };
        backend.allowed = [this] { return allowed.load(); };
        backend.clock = [this] { return now.load(); };
        backend.open = [this](std::shared_ptr<MacLiveIO> opened) {
            io = opened;
            return [] {};
        };
        allowed = pipeOpen = true;
        endings.clear();
        outputTime = 0;
        route = std::make_unique<LiveMacAudio>(pipe, backend);
        watch(*route);
        EXPECT_FALSE(route->start(now + 1)) << "not pinned yet";
        EXPECT_TRUE(route->pin() && route->start(now + 10, now + 20));
        route->tick();
    }

    void record(std::int64_t sampleTime, float level = 0.5)
    {
        std::vector block(240, level);
        io->process({block, 1, sampleTime}, AudioDirection::input, now);
    }

    // The frames go out as one block, unlike in the meeting fixture, so that a test can offer a
    // block that is too large.
    std::int64_t play(std::size_t frames)
    {
        std::vector<float> block(2 * frames);
        io->process({block, 2, std::exchange(outputTime, outputTime + std::int64_t(frames))}, AudioDirection::output,
                    now);
        return std::ranges::count(block, 0.5F) / 2;
    }

    std::atomic<AudioDeviceId> inputDevice = 1;
    std::atomic<bool> allowed = true;
    std::int64_t outputTime = 0;
    std::shared_ptr<MacLiveIO> io;
    std::unique_ptr<LiveMacAudio> route;
};

TEST_F(OwnDevicesRoute, PlaysAReplyOnlyInsideItsWindow)
{
    // 1,920 bytes last 40 ms at 24,000 samples a second, too little to begin at once.
    ASSERT_TRUE(route->enqueue(voice(1920), 100.5));
    route->tick();
    EXPECT_EQ(play(240), 0) << "it gathers for 80 ms";
    now += 0.09;
    route->tick();
    EXPECT_EQ(play(240), 240);
    EXPECT_EQ(route->playbackSnapshot()["quiet"], false);

    // A block of 240 frames lasts 10 ms and would run until 100.505, past the window's end, so the
    // whole block stays silent. The cut that follows finds nothing to stop and is not counted.
    now = 100.495;
    EXPECT_EQ(play(240), 0);
    route->cut();
    const Json snapshot = route->playbackSnapshot();
    EXPECT_EQ(snapshot["voicedFrames"], 240);
    EXPECT_EQ(snapshot["cutCount"], 0);
    EXPECT_EQ(snapshot["quiet"], true);
}

TEST_F(OwnDevicesRoute, AReplyBeginsWithoutAGapWhenCyclesAreLong)
{
    // 3,840 bytes are exactly 80 ms, so the reply need not gather any longer, and the first tick
    // must supply at least the 1,024 frames of one long cycle.
    ASSERT_TRUE(route->enqueue(voice(3840), 101));
    route->tick();
    EXPECT_EQ(play(1024), 1024);
}

TEST_F(OwnDevicesRoute, EverySurpriseFailsIt)
{
    // In turn: another input device, permission withdrawn, the clock leaping ahead or back, a
    // sample time one past the expected 240, a level far above full scale, an oversized output
    // block, and a closed pipe. Each gets a new route, since a failed one takes no more audio.
    const std::vector<std::function<void()>> surprises = {
        [&] { ++inputDevice; },
        [&] { allowed = false; },
        [&] { now += 1.5; },
        [&] { now -= 1; },
        [&] { record(0), record(241); },
        [&] { record(0, 9); },
        [&] { play(4097); },
        [&] { pipeOpen = false, record(0); },
    };
    for (std::size_t index = 0; index < surprises.size(); ++index) {
        restart();
        surprises[index]();
        now += 0.11;
        route->tick();
        EXPECT_THAT(ended(), testing::ElementsAre("failed")) << index;
        EXPECT_FALSE(route->enqueue(voice(2), now + 1));
    }
}

TEST_F(OwnDevicesRoute, ExpiresAtItsExtendedEndAndSendsNothingAfterIt)
{
    EXPECT_FALSE(route->extend(121, false));
    EXPECT_TRUE(route->extend(115, false));
    // The end itself is already outside the session, so this recording is not sent. The clock has
    // leapt 15 seconds, but reaching the end counts as expiry and not as the failure that a leap
    // within the session causes.
    now = 115;
    record(0);
    route->tick();
    EXPECT_THAT(ended(), testing::ElementsAre("expired"));
    EXPECT_EQ(sentBytes, 0);
}

TEST(MacLiveEndpoint, ANameCanGiveAVirtualDeviceAway)
{
    // A physical device needs both a fitting transport and a harmless name. Names are matched
    // despite case, spaces and punctuation, and an empty one is refused.
    EXPECT_TRUE(MacLiveEndpoint::physical(AudioTransport::usb, "Headset", "usb-1"));
    EXPECT_FALSE(MacLiveEndpoint::physical(AudioTransport::hdmi, "Screen", "pci-1"));
    for (const char* name : {"Loop-back", "BLACK HOLE 2ch", "Sollerin™ Mic", ""})
        EXPECT_FALSE(MacLiveEndpoint::physical(AudioTransport::usb, name, "usb-1")) << name;
}

} // namespace
} // namespace sollerin
