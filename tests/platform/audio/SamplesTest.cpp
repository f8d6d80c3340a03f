/*
 * Checks the arithmetic of sound on plain values, without a sound server: resampling, the WAV
 * format, a ring buffer, stream positions and the device graph. Expected counts are exact where
 * the result is fixed by the input and loose where a filter may hold samples back. The clock and
 * ring tests are sequences, in which each call builds on what the calls before it left behind.
 */
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/ServerObjects.h"
#include "platform/audio/StreamClock.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"

namespace sollerin {
namespace {

TEST(Resampling, KeepsTheToneAndGivesTheExactCount)
{
    for (const int rate : {8'000, 16'000, 22'050, 44'100, 96'000}) {
        auto input = floatsFromPcm(tone(1000, 0.5, rate));
        // Seven extra samples make the division leave a remainder. At 22'050, 11'025 + 7 = 11'032
        // samples give 24'015.2, of which 24'015 must come out.
        input.resize(input.size() + 7);
        const auto output = resample(input, rate, 48'000);
        ASSERT_TRUE(output) << rate;
        EXPECT_EQ(output->size(), input.size() * 48'000 / std::size_t(rate));
        EXPECT_NEAR(secondsOfTone(*output, 1000, 48'000), 0.5, 0.011);
    }
}

TEST(Resampling, AStreamHoldsOnlyMillisecondsBack)
{
    for (const auto& [from, to] : {std::pair{24'000, 48'000}, {24'000, 44'100}, {48'000, 24'000}, {16'000, 24'000}}) {
        auto resampler = Resampler::create(from, to);
        // A piece holds 40 whole periods of the tone, so the pieces join without a jump in the
        // wave.
        const auto piece = floatsFromPcm(tone(1000, 0.04, from));
        std::vector<float> output;
        for (int pieces = 1; pieces <= 25; ++pieces) {
            std::ranges::copy(*resampler->process(piece), std::back_inserter(output));
            // The total is compared, not the single piece, so small losses can't add up unnoticed.
            // After the first piece between 0.01 and 0.07 seconds must be out.
            EXPECT_NEAR(double(output.size()) / to, pieces * 0.04, 0.03) << from << " to " << to;
        }
        // The stream is never told to finish, so the end of the last piece may still be inside the
        // resampler.
        EXPECT_GT(secondsOfTone(output, 1000, to), 0.95);
    }
}

TEST(Wav, SurvivesARoundTripAndRefusesWhatIsCutShort)
{
    const QByteArray file = Wav{16'000, 1, {1, -2, 32'767}}.encode();
    // 44 bytes of header and three samples of two bytes.
    ASSERT_EQ(file.size(), 50);
    EXPECT_THAT(Wav::decode(file)->samples, testing::ElementsAre(1, -2, 32'767));
    EXPECT_EQ(Wav::decode(file)->rate, 16'000);
    for (qsizetype size = 0; size < 44; ++size)
        EXPECT_FALSE(Wav::decode(file.left(size))) << size;
}

TEST(SampleRing, WrapsAndNeverOverwrites)
{
    SampleRing ring(4);
    std::array<float, 4> taken{};
    EXPECT_TRUE(ring.write(std::array{1.F, 2.F, 3.F}));
    // One place is free, so two samples are refused as a whole. Had the 4 been stored, the later
    // read would find it twice.
    EXPECT_FALSE(ring.write(std::array{4.F, 5.F}));
    ring.discard(2);
    // After the discard only the 3 is left, and these two samples run over the end of the storage
    // back to its start.
    EXPECT_TRUE(ring.write(std::array{4.F, 5.F}));
    EXPECT_EQ(ring.read(taken), 3U);
    EXPECT_THAT(taken, testing::ElementsAre(3, 4, 5, 0));
}

TEST(StreamClock, JumpsExactlyWhenACycleWentByWithoutTheStream)
{
    StreamClock clock;
    EXPECT_EQ(clock.advance({1, 9600, 960, 48'000, 0}, 320, 16'000), 0);
    // 960 frames at 48'000 last as long as 320 at 16'000. The position follows on directly from
    // 9600, so the result is just the 320 samples handed over before, and the odd 321 causes no
    // correction.
    EXPECT_EQ(clock.advance({1, 10'560, 960, 48'000, 20'000'000}, 321, 16'000), 320);
    // The position moved by 1920, two cycles instead of one. To the 320 + 321 = 641 samples handed
    // over come 320 for the missed cycle.
    EXPECT_EQ(clock.advance({1, 12'480, 960, 48'000, 60'000'000}, 320, 16'000), 641 + 320);
    // Another driver takes over in time, and a third one a second late.
    EXPECT_EQ(clock.advance({2, 0, 960, 48'000, 80'000'000}, 320, 16'000), 1281);
    // Positions of different drivers can't be compared, so time decides. 1.02 seconds passed where
    // 0.02 were due, and the missing second adds 16'000 samples to 1281 + 320.
    EXPECT_EQ(clock.advance({3, 0, 960, 48'000, 1'100'000'000}, 320, 16'000), 1601 + 16'000);
}

TEST(ServerObjects, TakesTheTransportFromTheCardAndMergesAProgramsStreams)
{
    ServerObjects objects;
    const auto addDevice = [&](std::uint32_t id, std::string uid, std::string card) {
        objects.nodes[id].properties = {{"media.class", "Audio/Sink"},
                                        {"object.serial", std::to_string(id)},
                                        {"node.name", uid},
                                        {"device.id", card}};
    };
    objects.cards[9].properties = {{"device.bus", "pci"}};
    // Both share one PCI card, so only the name can tell the HDMI output from the built-in one.
    addDevice(1, "alsa_output.pci.analog-stereo", "9");
    addDevice(2, "alsa_output.pci.hdmi-stereo", "9");
    addDevice(3, "null", "");
    // Two clients with the same process, whose streams must end up in one entry.
    objects.identifyClient(20, 500);
    objects.identifyClient(21, 500);
    objects.nodes[30] = {{{"client.id", "20"}}, true};
    objects.nodes[31] = {{{"client.id", "21"}}, true};
    objects.nodes[32] = {{{"client.id", "21"}}, false};
    // Each link leads from the first node to the second. Node 30 has two links to device 1, which
    // must be listed once, and node 32, fed by device 2, isn't running.
    objects.links = {{40, {30, 1}}, {41, {30, 1}}, {42, {31, 3}}, {43, {2, 32}}};

    const AudioGraph graph = objects.graph();
    EXPECT_EQ(graph.device(1)->transport, AudioTransport::builtIn);
    EXPECT_EQ(graph.device(2)->transport, AudioTransport::hdmi);
    EXPECT_EQ(graph.device(3)->transport, AudioTransport::virtualDevice);
    ASSERT_EQ(graph.processes.size(), 1U);
    EXPECT_THAT(graph.processes[0].outputDevices, testing::ElementsAre(1, 3));
    EXPECT_TRUE(graph.processes[0].inputDevices.empty()) << "a paused stream is no use";
}

} // namespace
} // namespace sollerin
