/*
 * Runs players, recorders and published devices against a live PipeWire server that has a desk
 * microphone and desk speakers. Sound is judged by recording it back from a device and measuring
 * how long the tone lasts in the recording. Changes on the server arrive with a delay, so most
 * expectations wait for a state. The graph that audioGraph returns is shared by the tests, while
 * the last test also opens connections of its own to compare their rights.
 */
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioServer.h"
#include "platform/audio/ListingSocket.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/PipeWireConnection.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"

#include <pipewire/pipewire.h>

namespace sollerin {
namespace {

TEST(AudioGraph, KnowsTheDefaultDevicesAndThatAMonitorIsNoMicrophone)
{
    const auto graph = audioGraph();
    const AudioDevice* microphone = graph->defaultDevice(AudioDirection::input);
    const AudioDevice* speakers = graph->defaultDevice(AudioDirection::output);
    ASSERT_TRUE(microphone && speakers);
    EXPECT_EQ(microphone->uid, "desk-microphone");
    EXPECT_EQ(speakers->uid, "desk-speakers");
    EXPECT_TRUE(isPhysical(microphone->transport));
    EXPECT_EQ(std::pair(microphone->inputChannels, microphone->outputChannels), std::pair(1, 0));
    // The speakers have a monitor that can be recorded, yet it must not count as input channels.
    EXPECT_EQ(std::pair(speakers->inputChannels, speakers->outputChannels), std::pair(0, 2));
}

// Through a stream of its own, or through an output opened before it at another rate than the recording's.
TEST(AudioPlayer, PlaysAToneToItsEnd)
{
    const struct {
        int rate;
        bool prepared;
    } cases[] = {{24'000, false}, {16'000, true}};
    for (const auto& [rate, prepared] : cases) {
        SCOPED_TRACE(prepared ? "prepared output" : "own output");
        // Recording starts before the player exists, so the start of the tone isn't missed.
        Recorder speakers("desk-speakers");
        auto output = prepared ? PreparedOutput::open() : nullptr;
        if (prepared) {
            ASSERT_TRUE(output);
            // Waiting until the device runs makes sure that the player meets an output already at
            // work, not one still starting.
            ASSERT_TRUE(waitUntil([] { return audioGraph()->defaultDevice(AudioDirection::output)->running; }));
        }

        AudioPlayer player(tone(1000, 1, rate), rate);
        std::optional<bool> reachedEnd;
        // The output changes hands here. Without a prepared one the pointer is null and the player
        // has to open its own stream.
        ASSERT_TRUE(player.play([&](bool reached) { reachedEnd = reached; }, std::move(output)));
        EXPECT_TRUE(player.isPlaying());

        ASSERT_TRUE(waitUntil([&] { return reachedEnd.has_value(); }));
        EXPECT_EQ(reachedEnd, true);
        EXPECT_FALSE(player.isPlaying());
        // The recording may lag behind the end of playback, hence the wait. The lower bound leaves
        // room for losses at the edges, the upper one catches sound that is repeated or stretched.
        EXPECT_TRUE(waitUntil([&] { return speakers.secondsOfTone(1000) > 0.6; }));
        EXPECT_LT(speakers.secondsOfTone(1000), 1.02);
    }
}

TEST(AudioStream, RecordsWhatIsSaidIntoTheMicrophone)
{
    const QTemporaryDir folder;
    // File and recorder use different rates, so the tone keeps its 500 Hz only if the way between
    // them converts.
    writeTestFile(folder.filePath("tone.wav"), Wav{22'050, 1, tone(500, 1, 22'050)}.encode());
    Recorder microphone("desk-microphone", 16'000);
    ASSERT_TRUE(runOnDesktop("desktop-say", {folder.filePath("tone.wav")}));
    EXPECT_GT(microphone.secondsOfTone(500), 0.6);
}

TEST(AudioStream, EndsWithItsDeviceAndNeverMovesToAnother)
{
    auto device = AudioStream::publish({.uid = "passing", .name = "Passing"}, [](const AudioCycle&) {});
    const AudioDeviceId id = awaitDevice("passing");
    // Declared before the watch, so that it outlives the callback that writes to it. It is atomic
    // because that callback need not run on this thread.
    std::atomic<bool> listed = false;
    const auto watch = AudioWatch::create([&](const AudioGraph& graph) { listed = graph.device(id) != nullptr; });
    // There is no wait here: creating the watch must already have reported the current graph.
    EXPECT_TRUE(listed);
    Recorder recorder("passing");
    EXPECT_TRUE(waitUntil([&] { return audioGraph()->device(id)->running; }));

    device.reset();
    EXPECT_TRUE(waitUntil([&] { return recorder.ended() && !listed; }));
    // Had the recorder moved to the default microphone when its device vanished, that microphone
    // would be running now.
    EXPECT_FALSE(audioGraph()->defaultDevice(AudioDirection::input)->running);
    // The id is stale by now, and opening must fail instead of falling back to another device.
    EXPECT_FALSE(AudioStream::open({.device = id}, [](const AudioCycle&) {}));
}

TEST(ListingSocket, ShowsTheDevicesButCanMakeNothing)
{
    // release gives up the descriptor, so the adopting connection is its only owner.
    const auto server = AudioServer::create(PipeWireConnection::adopt(openListingSocket().release()));
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->graph()->defaultDevice(AudioDirection::input));

    // Settling first lets pending changes arrive, otherwise the count could be that of an older
    // graph.
    const auto nodeCount = [] { return AudioServer::shared()->settle(), audioGraph()->devices.size(); };
    const auto makeNode = [](PipeWireConnection& connection) {
        {
            // The PipeWire calls need the connection's lock. The inner scope gives it back before
            // the round trip waits for the server.
            const PipeWireConnection::Lock lock(connection);
            pw_properties* properties =
                pw_properties_new("media.class", "Audio/Sink", "factory.name", "support.null-audio-sink", nullptr);
            pw_core_create_object(connection.core(), "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE,
                                  &properties->dict, 0);
            // The server call only reads the dictionary, so the properties still belong to the
            // caller.
            pw_properties_free(properties);
        }
        connection.roundTrip();
    };
    const auto before = nodeCount();
    makeNode(*server->connection());
    EXPECT_EQ(nodeCount(), before);
    // The same request over an ordinary connection must work. This shows that the count stayed the
    // same because of the socket and not because of a faulty request. The connection stays open
    // during the count, as its node would go with it.
    const auto ordinary = PipeWireConnection::create();
    makeNode(*ordinary);
    EXPECT_EQ(nodeCount(), before + 1);
}

} // namespace
} // namespace sollerin
