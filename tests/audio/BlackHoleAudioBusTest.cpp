/*
 * Tests the audio bus, and DeviceAudio on top of it, against a made-up backend, so time passes
 * only when a test says so. The fixture's fields are the state of that hardware: the backend's
 * functions read them at each call, and a test changes them to cause a fault. Opening a direction
 * hands its ring to the fixture, and playCycle and recordCycle then act as the device's callbacks
 * on it. The last test needs no bus and checks how the pair is picked from a device graph.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/BlackHoleBuffer.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "platform/audio/Pcm.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Cause = BlackHoleAudioBus::VerificationTiming::DeadlineCause;
using enum MicWriteResult;
constexpr AudioProcessId zoom{12};

// Stereo samples, all at one level: frames(3) holds six of them.
QByteArray frames(std::size_t count, float level = 0.5)
{
    return sampleBytes(std::vector(2 * count, level));
}

// A confirmed bus with both devices leased, on hardware whose clock and cycles the test drives.
class PairBus : public testing::Test {
protected:
    PairBus()
    {
        BlackHoleAudioBus::Backend hardware;
        hardware.current = [this] { return routes; };
        hardware.permitted = [this] { return permitted; };
        // The bus counts in nanoseconds, so the starting 1000 ms read as 1,000,000,000.
        hardware.clock = [this] { return milliseconds * 1'000'000; };
        hardware.claim = [] { return [] {}; };
        // Moves the clock while the peer is looked up, which lets a test make a verification slow.
        hardware.zoomPair = [this](const BlackHoleRoutes&) {
            milliseconds += verificationMilliseconds;
            return peer;
        };
        // Keeps the ring by its direction, so a cycle can run only after that direction was
        // opened. The function it returns stands for closing the stream, and reads closes when it
        // is called.
        hardware.open = [this](AudioDeviceId, AudioProcessId, std::shared_ptr<BlackHoleBuffer> ring) {
            milliseconds += openingMilliseconds;
            (ring->mic() ? micRing : speakerRing) = ring;
            return [this] { return closes; };
        };
        bus = BlackHoleAudioBus::confirmedZoomPair(hardware);
        audio = std::make_unique<DeviceAudio>(DeviceSelection::audio, bus);
        // EXPECT and not ASSERT, which cannot return from a constructor.
        EXPECT_TRUE(audio->acquire() && audio->verify());
    }

    // Plays one cycle of two channels and returns what the ring put there. The block starts at 9,
    // so a sample left unwritten shows up. The exchange passes the cycle's start and moves micTime
    // to its end, so that successive cycles join without a jump.
    std::vector<float> playCycle(std::size_t count)
    {
        std::vector<float> block(2 * count, 9);
        micRing->process({block, 2, std::exchange(micTime, micTime + std::int64_t(count))});
        return block;
    }

    // Records one cycle of sixteen channels with the level in the first two only. The 99 in the
    // others would show up in a capture that read the wrong ones.
    void recordCycle(std::size_t count, float level = 0.25)
    {
        std::vector<float> block(16 * count, 99);
        for (std::size_t frame = 0; frame < count; ++frame)
            block[16 * frame] = block[16 * frame + 1] = level;
        speakerRing->process({block, 16, std::exchange(speakerTime, speakerTime + std::int64_t(count))});
    }

    std::uint64_t milliseconds = 1000;
    std::uint64_t verificationMilliseconds = 0;
    std::uint64_t openingMilliseconds = 0;
    std::optional<BlackHoleRoutes> routes = BlackHoleRoutes{7, 8};
    std::optional<AudioProcessId> peer = zoom;
    bool permitted = true;
    bool closes = true;
    std::int64_t micTime = 0;
    std::int64_t speakerTime = 0;
    std::shared_ptr<BlackHoleBuffer> micRing;
    std::shared_ptr<BlackHoleBuffer> speakerRing;
    std::shared_ptr<BlackHoleAudioBus> bus;
    std::unique_ptr<DeviceAudio> audio;
};

TEST_F(PairBus, PlaysWhatWasWrittenAndTakesNothingAfterAGap)
{
    const auto epoch = audio->openMic().value();
    // A cycle before the first write is no gap and does not count as played: the gap below is
    // found at frame 3, not 67.
    playCycle(64);
    ASSERT_TRUE(audio->write(frames(3), epoch));
    EXPECT_FALSE(audio->write(frames(3), epoch + 1));
    EXPECT_THAT(playCycle(2), testing::Each(0.5));
    EXPECT_EQ(audio->position()->firstGap, 0);
    // One of the three frames is left, so the second frame of this cycle is silent and marks the
    // gap.
    EXPECT_THAT(playCycle(2), testing::ElementsAre(0.5, 0.5, 0, 0));
    EXPECT_EQ(audio->position()->firstGap, 3);
    // After the gap the epoch takes no more sound, though an empty write still succeeds, and the
    // gap is not a loss.
    EXPECT_EQ(bus->writeOutput(frames(1), epoch), underrun);
    EXPECT_TRUE(audio->write({}, epoch));
    EXPECT_FALSE(audio->firstLoss());
}

TEST_F(PairBus, KeepsItsLeaseAgainstEveryOtherRecordAndEndsWithItsRelease)
{
    const QByteArray held = bus->read("slst").value();
    const auto changed = [&](int offset, char value) {
        QByteArray record = held;
        record[offset] = value;
        return record;
    };
    // Each differs from the held record in one byte or is cut short. A refusal must also leave the
    // lease as it was, which the comparison after the loop checks.
    const QByteArray refused[] = {changed(0, 2), changed(4, 4),        changed(5, 1),
                                  changed(4, 1), changed(8, ~held[8]), held.left(15)};
    for (const QByteArray& record : refused)
        EXPECT_FALSE(bus->set("slls", record)) << record.toHex().toStdString();
    EXPECT_FALSE(bus->set("slmw", held));
    EXPECT_EQ(bus->read("slst"), held);

    // With byte 4 at zero the record gives the lease up, after which there is nothing to read and
    // nothing to release again.
    EXPECT_TRUE(bus->set("slls", changed(4, 0)));
    EXPECT_FALSE(bus->read("slst"));
    EXPECT_FALSE(bus->set("slls", changed(4, 0)));
    EXPECT_FALSE(bus->set("slls", held)) << "a confirmed bus is spent once released";
}

TEST_F(PairBus, VerifiesEveryFiftyMillisecondsAndGoesSilentWhenItsOwnerStalls)
{
    ASSERT_TRUE(audio->write(frames(4096), audio->openMic().value()));
    const int verifications = bus->verificationTiming().count;
    // 40 ms after the last verification none is due yet. At 60 ms one runs, 10 ms later than the
    // 50 ms schedule and with 90 ms left of the 150 ms deadline.
    milliseconds += 40;
    EXPECT_TRUE(audio->position());
    EXPECT_EQ(bus->verificationTiming().count, verifications);
    milliseconds += 20;
    EXPECT_TRUE(audio->position());
    EXPECT_EQ(bus->verificationTiming().count, verifications + 1);
    EXPECT_EQ(bus->timingWindow()["minimumMarginMS"], 90);

    // Now 160 ms have passed since that verification: 10 ms over the deadline, hence the margin of
    // -10, and 110 ms behind the schedule. The cycle runs before the poll, to show that the ring
    // falls silent without waiting for its owner.
    milliseconds += 160;
    EXPECT_THAT(playCycle(16), testing::Each(0));
    EXPECT_FALSE(audio->position());
    EXPECT_EQ(audio->firstLoss(), DeviceLoss::streamDeadline);
    EXPECT_EQ(bus->verificationTiming().deadlineCause, Cause::poll);
    const Json timing = bus->timingWindow();
    EXPECT_EQ(timing["deadlineMisses"], 1);
    EXPECT_EQ(timing["minimumMarginMS"], -10);
    EXPECT_EQ(timing["scheduleP50MS"], 10);
    EXPECT_EQ(timing["scheduleP95MS"], 110);
}

class PairBusLoss : public PairBus, public testing::WithParamInterface<DeviceLoss> {
protected:
    void cause(DeviceLoss loss)
    {
        using enum DeviceLoss;
        // One way to bring about each loss. A new loss needs an entry here and in the list of
        // parameters below, since at throws for one that is missing.
        const std::map<DeviceLoss, std::function<void()>> causes = {
            {audioExpired, [this] { milliseconds += 1100; }},
            {routeChanged, [this] { routes->speaker = 9; }},
            {zoomPeer, [this] { peer = AudioProcessId{13}; }},
            {slowVerification, [this] { verificationMilliseconds = 150; }},
            {streamPermission, [this] { permitted = false; }},
            {streamFormat, [this] { recordCycle(8, 8.5); }},
            {streamDiscontinuity, [this] { ++speakerTime, recordCycle(8); }},
            {streamOverflow, [this] { recordCycle(4096), recordCycle(4096), recordCycle(4096), recordCycle(4096); }},
            {streamClose, [this] { closes = false, audio->finishSpeaker(speakerRing->stamp()); }},
        };
        causes.at(loss)();
    }
};

TEST_P(PairBusLoss, EndsTheSessionWithItsReasonForGood)
{
    const auto stamp = audio->openSpeaker().value();
    // A level of 8 is still accepted, while the 8.5 of the streamFormat case is not.
    recordCycle(8, 8);
    cause(GetParam());
    // Makes the next verification due, since faults such as a changed route or peer are found only
    // when the bus looks again.
    milliseconds += 60;

    EXPECT_FALSE(audio->capture());
    EXPECT_EQ(audio->firstLoss(), GetParam());
    EXPECT_FALSE(audio->speakerValid(stamp));
    EXPECT_FALSE(audio->renew());
    // Stopping does not clear the loss, so the same session cannot be acquired a second time.
    audio->stop();
    EXPECT_FALSE(audio->acquire());
}

INSTANTIATE_TEST_SUITE_P(Causes, PairBusLoss,
                         testing::Values(DeviceLoss::audioExpired, DeviceLoss::routeChanged, DeviceLoss::zoomPeer,
                                         DeviceLoss::slowVerification, DeviceLoss::streamPermission,
                                         DeviceLoss::streamFormat, DeviceLoss::streamDiscontinuity,
                                         DeviceLoss::streamOverflow, DeviceLoss::streamClose));

TEST_F(PairBus, ACaptureIsValidOnlyOnceFinishedAndRefusalsChangeNothing)
{
    for (const double wait : {0.0, 1800.5, double(INFINITY), double(NAN)})
        EXPECT_FALSE(audio->openSpeaker(wait)) << wait;
    EXPECT_FALSE(DeviceAudio(DeviceSelection::mic, bus).acquire());

    // The capture can be read while it runs, but it becomes valid only through finishSpeaker.
    const auto stamp = audio->openSpeaker(100).value();
    EXPECT_FALSE(audio->openMic()) << "both directions run together only while monitoring";
    recordCycle(5);
    EXPECT_EQ(audio->capture()->frames, frames(5, 0.25));
    EXPECT_FALSE(audio->speakerValid(stamp));
    audio->finishSpeaker(stamp);
    EXPECT_TRUE(audio->speakerValid(stamp));
    EXPECT_FALSE(audio->firstLoss());

    ASSERT_TRUE(bus->setInterruptionMonitoring(true));
    const auto heardWhileSpeaking = audio->openSpeaker(100).value();
    audio->finishSpeaker(heardWhileSpeaking);
    EXPECT_TRUE(audio->speakerValid(heardWhileSpeaking));
    EXPECT_TRUE(bus->setInterruptionMonitoring(false));
    // A finished capture made under monitoring loses its validity when the monitoring ends.
    EXPECT_FALSE(audio->speakerValid(heardWhileSpeaking)) << "the monitor's capture is no turn";
}

TEST_F(PairBus, ALiveSessionStreamsBothWaysExtendsWithinItsLimitAndEndsWithoutALoss)
{
    EXPECT_FALSE(bus->setInterruptionMonitoring(true, 60, 30));
    EXPECT_FALSE(bus->setInterruptionMonitoring(true, 60, 7200.5));
    // The session starts with 0.1 s and may be extended up to 0.3 s. The two calls above are
    // refused because the first asks for more than its own limit and the second for too high a
    // limit.
    ASSERT_TRUE(bus->setInterruptionMonitoring(true, 0.1, 0.3));
    EXPECT_FALSE(audio->openMic()) << "the speaker comes first";
    const auto stamp = audio->openSpeaker(1).value();
    const auto epoch = audio->openMic().value();
    const auto snapshot = [&] { return bus->playbackSnapshot({.stamp = stamp, .epoch = epoch, .active = true}); };
    EXPECT_EQ(snapshot()["quiet"], true);

    // The right epoch is not enough: the stamp must be that of the open speaker too.
    EXPECT_EQ(audio->submitLive(frames(12'288), epoch, "other"), rejected);
    ASSERT_EQ(audio->submitLive(frames(12'288), epoch, stamp), accepted);
    playCycle(1000);
    recordCycle(10);
    const auto poll = audio->pollLive(stamp, epoch).value();
    EXPECT_EQ(poll.frames, frames(10, 0.25));
    EXPECT_EQ(poll.position.playedLevel, 1);
    // Of the 12,288 frames submitted 1000 were played, which leaves 11,288 queued.
    EXPECT_EQ(snapshot(), Json::parse(R"({"queuedFrames":11288,"consumedFrames":1000,"voicedFrames":1000,
                                          "quiet":false,"cutCount":0,"gapCount":0})"));

    // Refused for going past the limit of 0.3 s, and the next one because its callback says no.
    EXPECT_FALSE(bus->extendLiveSession(stamp, 0.4, [] { return true; }));
    EXPECT_FALSE(bus->extendLiveSession(stamp, 0.2, [] { return false; }));
    EXPECT_TRUE(bus->extendLiveSession(stamp, 0.2, [] { return true; }));
    // 120 ms is beyond the first 0.1 s, so this poll succeeds only because of the extension. The
    // 500 ms after it pass both the session's limit and the 150 ms deadline, yet the end must not
    // be recorded as a loss.
    milliseconds += 120;
    EXPECT_TRUE(audio->pollLive(stamp, epoch));
    milliseconds += 500;
    EXPECT_FALSE(audio->pollLive(stamp, epoch));
    EXPECT_THAT(playCycle(4), testing::Each(0));
    EXPECT_TRUE(bus->setInterruptionMonitoring(false));
    EXPECT_FALSE(audio->firstLoss());
    // The silent cycle after the end did not count as consumed.
    EXPECT_EQ(snapshot()["consumedFrames"], 1000);
}

TEST_F(PairBus, ASlowOpeningDoesNotCostTheOtherDirectionItsWindow)
{
    ASSERT_TRUE(bus->setInterruptionMonitoring(true) && audio->openSpeaker());
    // At 45 ms no verification is due yet, and the opening takes 140 ms more. Together that is 185
    // ms, over the 150 ms deadline, and the speaker must survive it.
    milliseconds += 45;
    openingMilliseconds = 140;
    EXPECT_TRUE(audio->openMic());
    EXPECT_TRUE(audio->capture());
}

TEST_F(PairBus, ALossInOneDirectionSilencesTheOther)
{
    ASSERT_TRUE(bus->setInterruptionMonitoring(true));
    ASSERT_TRUE(audio->openSpeaker());
    ASSERT_TRUE(audio->write(frames(100), audio->openMic().value()));
    speakerRing->fail(DeviceLoss::streamRouteEvent);
    // 100 frames are queued and only 10 asked for, so the silence comes from the speaker's failure
    // and not from an empty ring. No poll runs in between.
    EXPECT_THAT(playCycle(10), testing::Each(0));
}

TEST(BlackHoleRoutes, RefusesAPairThatIsMisconfiguredOrShared)
{
    const auto device = [](AudioDeviceId id, const char* uid, int channels) {
        return AudioDevice{id, uid, uid, AudioTransport::virtualDevice, 48'000, true, channels, channels};
    };
    // The headset is the default both ways. Device 7 with two channels and device 8 with sixteen
    // form the pair, as in the fixture's routes.
    const AudioGraph good{
        {device(1, "headset", 2), device(7, "BlackHole2ch_UID", 2), device(8, "BlackHole16ch_UID", 16)}, {}, 1, 1};
    EXPECT_EQ(BlackHoleRoutes::in(good), (BlackHoleRoutes{7, 8}));

    // Each fault spoils one thing in the good graph, such as a default that is one of the pair,
    // another rate, or a second device with the same UID.
    const std::vector<std::function<void(AudioGraph&)>> faults = {
        [](AudioGraph& graph) { graph.defaultOutput = 7; },
        [](AudioGraph& graph) { graph.defaultInput = 0; },
        [](AudioGraph& graph) { graph.devices[2].rate = 44'100; },
        [](AudioGraph& graph) { graph.devices[2].inputChannels = 2; },
        [](AudioGraph& graph) { graph.devices[1].transport = AudioTransport::usb; },
        [](AudioGraph& graph) { graph.devices[0].wiredTo = {8}; },
        [&](AudioGraph& graph) { graph.devices.push_back(device(9, "BlackHole2ch_UID", 2)); },
    };
    for (std::size_t index = 0; index < faults.size(); ++index) {
        // A fresh copy for each fault, so that a refusal is due to that fault alone.
        AudioGraph graph = good;
        faults[index](graph);
        EXPECT_FALSE(BlackHoleRoutes::in(graph)) << index;
    }
    EXPECT_TRUE(BlackHoleRoutes::selfTest());
}

} // namespace
} // namespace sollerin
