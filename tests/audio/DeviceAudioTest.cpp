/*
 * Runs the device audio session, mic playback and speaker turns against the driver's own logic
 * inside the test process, and checks some smaller audio helpers by themselves. DriverBus hands
 * the session's selectors to that logic, while its play() and hear() stand in for the two devices,
 * so sound moves only when a test or a look at the position moves it. The OwnDriver fixture
 * acquires a lease on one such bus, and its play() takes a reply from start to outcome.
 */
#include "Sollerin/audio/MicPlayback.h"
#include "Sollerin/audio/Playout.h"
#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/audio/check/DeviceCheck.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Timer.h"
#include "runtime/audio_driver/AudioDriver.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Fault = MicPlayback::Fault;

// The real driver's logic without its process. Its clock stands still, and its cycles run when the test says so.
struct DriverBus final : DeviceBus {
    AudioDriver logic;
    double now = 1;
    bool listening = true;
    std::int64_t micTime = 0;
    std::int64_t speakerTime = 0;
    // Frames that the microphone plays before each look at its position.
    std::size_t framesPerLook = 0;
    std::vector<float> played;
    std::function<void(QByteArray&)> tamper = [](QByteArray&) {};

    // Each block starts where the last one ended, because the old micTime goes to the driver and
    // the advanced one is kept. A test makes a gap by moving micTime itself.
    void play(std::size_t count)
    {
        std::vector<float> block(2 * count);
        logic.playMic({block, 2, std::exchange(micTime, micTime + std::int64_t(count))}, now);
        played.insert(played.end(), block.begin(), block.end());
    }

    void hear(std::size_t count)
    {
        std::vector block(2 * count, 0.25F);
        logic.hearSpeaker({block, 2, std::exchange(speakerTime, speakerTime + std::int64_t(count))}, now);
    }

    bool set(std::string_view selector, const QByteArray& data) override { return logic.set(selector, data, now); }
    std::optional<AudioDeviceId> endpoint(std::string_view name) override { return name == "mic" ? 100 : 101; }
    bool running(AudioDeviceId) override { return listening; }

    // A look at the position first plays framesPerLook frames, so a playback that polls its
    // position drives its own progress. Every answer but the holder's goes through tamper.
    std::optional<QByteArray> read(std::string_view selector) override
    {
        if (selector == driver::positionSelector)
            play(framesPerLook);
        auto value = logic.get(selector, now);
        if (value && selector != driver::holderSelector)
            tamper(*value);
        return value;
    }
};

class OwnDriver : public testing::Test {
protected:
    OwnDriver() { EXPECT_TRUE(audio->acquire() && audio->verify()); }

    // Plays a reply of 10,000 frames; `meanwhile` runs right after its start.
    std::optional<MicPlayback::Failure> play(const std::function<void()>& meanwhile = [] {})
    {
        // Samples of 8,192 become 0.25 (8,192 / 32,768), the value that tests count in
        // bus->played.
        const auto playback = MicPlayback::create(audio, std::vector<std::int16_t>(10'000, 8'192), 48'000);
        std::optional<bool> played;
        if (playback->start([&](bool result) { played = result; })) {
            {
                // The lock has to be given up before the wait below, or a playback that needs it
                // could not go on.
                const auto lock = audio->hold();
                meanwhile();
            }
            EXPECT_TRUE(waitUntil([&] { return played.has_value(); }));
            EXPECT_EQ(played, !playback->failure());
        }
        return playback->failure();
    }

    std::shared_ptr<DriverBus> bus = std::make_shared<DriverBus>();
    std::shared_ptr<DeviceAudio> audio = std::make_shared<DeviceAudio>(DeviceSelection::audio, bus);
};

TEST_F(OwnDriver, ALapsedLeaseSilencesTheMicrophoneAndFreesTheDevices)
{
    DeviceAudio rival(DeviceSelection::mic, bus);
    EXPECT_FALSE(rival.acquire());
    ASSERT_TRUE(audio->write(sampleBytes(std::vector(200, 0.5F)), audio->openMic().value()));
    bus->now += 1;
    EXPECT_TRUE(audio->renew());

    // The last renewal was at 2, so at 4 the lease has run out. The first block has to be silent
    // although frames are queued, and the second shows that a new owner does not bring them back.
    bus->now += 2;
    bus->play(100);
    EXPECT_FALSE(audio->renew());
    EXPECT_TRUE(rival.acquire());
    bus->play(100);
    EXPECT_THAT(bus->played, testing::Each(0));
}

TEST_F(OwnDriver, TheStampChangesWithEveryHoleInTheCapture)
{
    bus->hear(16'384);
    const auto stamp = audio->openSpeaker().value();
    bus->hear(100);
    EXPECT_EQ(audio->capture()->frames.size(), 800) << "what was queued before the capture is gone";
    EXPECT_TRUE(audio->speakerValid(stamp));

    // The next block starts one frame later than the last one ended, and this single missing frame
    // is enough to end the stamp.
    ++bus->speakerTime;
    bus->hear(100);
    EXPECT_FALSE(audio->speakerValid(stamp));
    const auto second = audio->openSpeaker().value();
    bus->hear(16'385);
    EXPECT_FALSE(audio->speakerValid(second));
    EXPECT_FALSE(audio->openSpeaker(3));
}

TEST_F(OwnDriver, MalformedAnswersAreNotBelieved)
{
    for (const int offset : {0, 18, 22, 24, 28}) {
        bus->tamper = [=](QByteArray& record) { record[offset] = char(record[offset] ^ 2); };
        EXPECT_FALSE(audio->position()) << offset;
    }
    bus->tamper = [](QByteArray& reply) { reply[20] = 1; };
    EXPECT_FALSE(audio->capture());
}

TEST_F(OwnDriver, APlaybackSucceedsOnlyWhenEveryFrameWasPlayed)
{
    // At 3,000 frames a look, 10,000 frames need at least four looks. Two channels make exactly
    // 20,000 samples, so no frame was lost or played twice.
    bus->framesPerLook = 3000;
    EXPECT_EQ(play(), std::nullopt);
    EXPECT_EQ(std::ranges::count(bus->played, 0.25F), 20'000);
}

TEST_F(OwnDriver, APlaybackNamesWhatWentWrong)
{
    EXPECT_EQ(play(), MicPlayback::Failure{Fault::stalled});
    // The microphone takes 7,000 frames before the playback can queue more, and so runs past what
    // was written.
    EXPECT_EQ(play([&] { bus->play(7000); }), MicPlayback::Failure{Fault::underrun});
    // The comma operator keeps the order: ten frames, a jump of one frame in the mic's time, ten
    // more.
    EXPECT_EQ(play([&] { bus->play(10), ++bus->micTime, bus->play(10); }), MicPlayback::Failure{Fault::underrun});
    // Eight bytes are one stereo frame that the playback did not write itself, so the driver's
    // counts no longer match its own.
    EXPECT_EQ(play([&] { audio->write(QByteArray(8, 0)); }), MicPlayback::Failure{Fault::counters});
    EXPECT_EQ(play([&] { audio->openMic(); }), MicPlayback::Failure{Fault::replaced});
    EXPECT_EQ(play([&] { bus->framesPerLook = 3000, bus->listening = false; }), MicPlayback::Failure{Fault::receiver});
    EXPECT_EQ(play()->message(), "The virtual mic did not open. Check the receiving app’s mic selection. No replay.");
    bus->listening = true;
    bus->framesPerLook = 0;
    // This case comes last, because a lapsed lease cannot be renewed and later replies on this
    // session would fail for the same reason.
    EXPECT_EQ(play([&] { bus->now += 5; }), MicPlayback::Failure{Fault::ownership});
}

TEST_F(OwnDriver, TheLeaseGoesOnBeatingWhileAReplyIsPrepared)
{
    // This conversion lasts two seconds of the driver's clock, longer than a lease lives, and each of its steps waits
    // for the application to renew the lease after it. On the thread that beats, it would wait in vain.
    std::atomic<int> renewals = 0;
    std::atomic<int> stepsTaken = 0;
    std::atomic<int> renewalsAtStep = 0;
    Timer beat;
    beat.repeat(20ms, [&] { renewals += audio->renew() ? 1 : 0; });
    const auto slowly = [&](std::span<const float> samples, int from, int to) -> std::optional<std::vector<float>> {
        for (int step = 1; step <= 5; ++step) {
            postToMain([&] {
                const auto lock = audio->hold();
                bus->now += 0.4;
                // The baseline is stored before stepsTaken goes up, and the waiting thread reads
                // them in the opposite order. Once it sees its own step, it compares with that
                // step's baseline and not with an older one.
                renewalsAtStep = renewals.load();
                ++stepsTaken;
            });
            const Deadline patience(5s);
            while (!(stepsTaken == step && renewals > renewalsAtStep)) {
                if (patience.hasPassed())
                    return std::nullopt;
                std::this_thread::sleep_for(1ms);
            }
        }
        return resample(samples, from, to);
    };

    std::optional<std::shared_ptr<MicPlayback>> prepared;
    MicPlayback::prepare(
        audio, std::vector<std::int16_t>(10'000, 8'192), 48'000, [&](auto playback) { prepared = playback; }, slowly);
    ASSERT_TRUE(waitUntil([&] { return prepared.has_value(); }));
    ASSERT_TRUE(*prepared) << "the conversion never saw the lease renewed";

    bus->framesPerLook = 3000;
    std::optional<bool> played;
    ASSERT_TRUE((*prepared)->start([&](bool result) { played = result; }));
    ASSERT_TRUE(waitUntil([&] { return played.has_value(); }));
    EXPECT_EQ(played, true);
    EXPECT_EQ(std::ranges::count(bus->played, 0.25F), 20'000);
}

TEST_F(OwnDriver, ACancelledPlaybackDropsItsQueueAndNeverCompletes)
{
    EXPECT_FALSE(MicPlayback::create(audio, std::vector<std::int16_t>(8'000 * 42 + 1), 8'000));
    const auto playback = MicPlayback::create(audio, std::vector<std::int16_t>(8'000, 8'192), 8'000);
    ASSERT_TRUE(playback->start([](bool) { ADD_FAILURE(); }));
    playback->cancel();
    // Lets a completion that was already posted arrive, so that ADD_FAILURE can report it.
    drainMainLoop();
    bus->play(100);
    EXPECT_THAT(bus->played, testing::Each(0));
    EXPECT_FALSE(playback->start({}));
    EXPECT_FALSE(playback->interrupt());
}

TEST_F(OwnDriver, ASpeakerTurnReportsSilenceAndLostAudioApart)
{
    SpeakerTurn turn;
    std::vector<SpeakerTurn::Result> results;
    const auto start = [&] { turn.start(audio, {}, {}, {}, [&](auto result) { results.push_back(result); }); };

    start();
    start();
    ASSERT_EQ(results.size(), 1U) << "a second start fails at once";
    EXPECT_TRUE(results[0].error().errorDescription.startsWith("Select Sollerin™ Speaker"));
    turn.finish();
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1].error(), (DeviceIssue{"No clear speech reached the virtual speaker.", true}));

    // The cancelled turn must report nothing. A result from it would be the third one, and the
    // check of results[2] would find the wrong error.
    start();
    turn.finish();
    turn.cancel();
    start();
    audio->stop();
    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results[2].error(), DeviceIssue{"The virtual speaker stopped or lost audio. No microphone was opened."});
}

TEST(SpeakerConverter, KeepsTheLevelAndItsPhase)
{
    SpeakerConverter converter;
    // Three frames give one sample, so 961 frames give 320 and leave one over. That frame and the
    // two in the next call's 16 bytes make one more sample of 2 bytes.
    const auto pcm = samplesOf<std::int16_t>(converter.convert(sampleBytes(std::vector(2 * 961, 0.25F))).value());
    ASSERT_EQ(pcm.size(), 320U);
    EXPECT_EQ(pcm[0], -17);
    EXPECT_EQ(pcm[14], 8'191);
    EXPECT_EQ(converter.convert(QByteArray(16, 0))->size(), 2);
    EXPECT_FALSE(converter.convert(sampleBytes(std::array{8.5F, 0.F})));
    EXPECT_FALSE(converter.convert(sampleBytes(std::array{0.F, NAN})));
}

TEST(DeviceLoss, ALateBeatNeverRenews)
{
    const auto judge = [](double elapsed, bool renews, std::optional<DeviceLoss> cause) {
        return pulse(
            elapsed, [&] { return renews; }, [&] { return cause; });
    };
    // A renewal in time ignores the cause on offer. Only a failed one asks for it, and falls back
    // to audioLease when there is none.
    EXPECT_EQ(judge(1.0999, true, DeviceLoss::zoomPeer), std::nullopt);
    EXPECT_EQ(judge(0.3, false, std::nullopt), DeviceLoss::audioLease);
    EXPECT_EQ(judge(0.3, false, DeviceLoss::streamDeadline), DeviceLoss::streamDeadline);
    // The limit of 1.1 itself is already late, as is a negative time or one that is no number. The
    // renewal must not even be tried then.
    for (const double elapsed : {1.1, -0.5, double(NAN)})
        EXPECT_EQ(pulse(
                      elapsed, [] { return ADD_FAILURE(), true; }, [] { return std::nullopt; }),
                  DeviceLoss::latePulse);
}

TEST(PendingPlayout, IsAudibleUntilItsLastVoicedSampleHasGone)
{
    PendingPlayout pending;
    // A level of 31 is still silence, 32 is not. The queue becomes 31, -31, -32, 0; removing 4
    // bytes leaves -32, 0, and removing 2 more leaves only the 0.
    pending.append(sampleBytes(std::array<std::int16_t, 2>{31, -31}));
    EXPECT_FALSE(pending.audible());
    pending.append(sampleBytes(std::array<std::int16_t, 2>{-32, 0}));
    pending.remove(4);
    EXPECT_TRUE(pending.audible());
    pending.remove(2);
    EXPECT_FALSE(pending.audible());
    EXPECT_EQ(PlayoutCounts().status({.pending = pending, .rate = 44'100, .healthy = true})["queuedFrames"], 2);
}

TEST(DeviceCheck, Passes)
{
    EXPECT_TRUE(DeviceCheck::run());
}

} // namespace
} // namespace sollerin
