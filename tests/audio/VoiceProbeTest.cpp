/*
 * Feeds the voice probe made-up audio graphs and checks the one line of JSON that it gives for
 * each. One test pins the exact text; the other changes a good graph in one respect at a time and
 * compares the six Booleans, packed into a string of ones and zeros by flagsOf(). No real device
 * is touched.
 */
#include "SollerinVoiceProbe/VoiceProbe.h"
#include "platform/core/Json.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

// The UID doubles as the name, and both directions get the same number of channels. The device
// starts out ready and idle, so a case needs to spoil only what it is about.
AudioDevice device(AudioDeviceId id, const char* uid, int channels)
{
    return AudioDevice{id, uid, uid, AudioTransport::virtualDevice, 48'000, true, channels, channels};
}

// A headset that holds both defaults, the pair and an unrelated speaker.
AudioGraph machine()
{
    AudioDevice headset{1, "headset", "Headset", AudioTransport::usb, 48'000, true, 1, 2};
    AudioDevice speaker{2, "speaker", "Speaker", AudioTransport::builtIn, 48'000, true, 0, 2};
    // The cases change devices by index, so this order matters: 0 is the headset, 2 the 2-channel
    // device, 3 the 16-channel one. The last two numbers make the headset both default input and
    // default output.
    return {{headset, speaker, device(7, "BlackHole2ch_UID", 2), device(8, "BlackHole16ch_UID", 16)}, {}, 1, 1};
}

// The Booleans of the line in its order: inputReady, outputReady, separateDefaults, inputIdle, outputIdle, distinct.
std::string flagsOf(const QByteArray& line)
{
    const auto reading = parseJsonObject(line);
    if (!reading || integerAt(*reading, "sampleRate") != 48'000 || !line.endsWith("}\n"))
        return "malformed";
    std::string flags;
    // A missing key counts as 0 as well. Only the exact text in the first test shows that all keys
    // are there.
    for (const char* key : {"inputReady", "outputReady", "separateDefaults", "inputIdle", "outputIdle", "distinct"})
        flags += boolAt(*reading, key).value_or(false) ? '1' : '0';
    return flags;
}

TEST(VoiceProbe, PrintsItsLineInItsFixedOrder)
{
    EXPECT_EQ(voiceProbeLine(machine()),
              R"({"inputReady":true,"outputReady":true,"separateDefaults":true,"inputIdle":true,"outputIdle":true,)"
              R"("distinct":true,"sampleRate":48000})"
              "\n");
}

TEST(VoiceProbe, JudgesEachDeviceOnItsOwn)
{
    struct Case {
        const char* situation;
        std::function<void(AudioGraph&)> change;
        std::string flags;
    };
    const auto without = [](const char* uid) {
        return
            [uid](AudioGraph& graph) { std::erase_if(graph.devices, [&](auto& found) { return found.uid == uid; }); };
    };
    // The 16-channel device is the input and the 2-channel one the output. At 44.1 kHz the input
    // loses only its readiness, 011111, but on USB it is not accepted as the device at all,
    // 010010. Two devices with one UID count like none, and an unknown default input is not taken
    // as separate. A default wired to the pair fails where one wired elsewhere passes.
    const std::vector<Case> cases = {
        {"neither device",
         [&](AudioGraph& graph) { without("BlackHole2ch_UID")(graph), without("BlackHole16ch_UID")(graph); }, "000000"},
        {"only the 16-channel device", without("BlackHole2ch_UID"), "100100"},
        {"the 16-channel device at 44.1 kHz", [](AudioGraph& graph) { graph.devices[3].rate = 44'100; }, "011111"},
        {"the 16-channel device in integers", [](AudioGraph& graph) { graph.devices[3].floatSamples = false; },
         "011111"},
        {"the 16-channel device on USB", [](AudioGraph& graph) { graph.devices[3].transport = AudioTransport::usb; },
         "010010"},
        {"the 2-channel device with 16 channels", [](AudioGraph& graph) { graph.devices[2].inputChannels = 16; },
         "101111"},
        {"a second 2-channel device",
         [](AudioGraph& graph) { graph.devices.push_back(device(9, "BlackHole2ch_UID", 2)); }, "100100"},
        {"the 2-channel device as default output", [](AudioGraph& graph) { graph.defaultOutput = 7; }, "110111"},
        {"the 16-channel device as default input", [](AudioGraph& graph) { graph.defaultInput = 8; }, "110111"},
        {"no default input", [](AudioGraph& graph) { graph.defaultInput = 0; }, "110111"},
        {"a default output wired to the 16-channel device", [](AudioGraph& graph) { graph.devices[0].wiredTo = {8}; },
         "110111"},
        {"a default output wired to another speaker", [](AudioGraph& graph) { graph.devices[0].wiredTo = {2}; },
         "111111"},
        {"defaults on two ordinary devices", [](AudioGraph& graph) { graph.defaultOutput = 2; }, "111111"},
        {"the 2-channel device in use", [](AudioGraph& graph) { graph.devices[2].running = true; }, "111101"},
        {"the 16-channel device in use", [](AudioGraph& graph) { graph.devices[3].running = true; }, "111011"},
    };
    for (const Case& each : cases) {
        // Each case gets a fresh graph, so no change leaks into the next.
        AudioGraph graph = machine();
        each.change(graph);
        EXPECT_EQ(flagsOf(voiceProbeLine(graph)), each.flags) << each.situation;
    }
}

} // namespace
} // namespace sollerin
