/*
 * Judges two virtual audio devices from one graph and writes the verdict as a line of JSON. Each
 * device is looked up by its identifier, then checked for its format, for being idle and for being
 * apart from the system's default input and output. A device that is not found is carried along as
 * null, and each check that involves it reads false.
 */
#include "SollerinVoiceProbe/VoiceProbe.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sollerin {
namespace {

// The rate that both devices must run at. The line prints this constant as sampleRate, not a
// measured value.
constexpr int requiredRate = 48'000;

// A device with the right identifier but another transport is treated as absent.
const AudioDevice* deviceFor(const AudioGraph& graph, const QString& uid)
{
    const AudioDevice* device = graph.deviceWithUid(uid);
    return device && device->transport == AudioTransport::virtualDevice ? device : nullptr;
}

bool voiceBusReady(const AudioDevice* device, int channels)
{
    return device && device->rate == requiredRate && device->floatSamples && device->inputChannels == channels &&
           device->outputChannels == channels;
}

// A default device that exists, is not `bus` and is not wired to it.
bool isolatedDefault(const AudioDevice* device, const AudioDevice& bus)
{
    return device && device->id != bus.id && std::ranges::count(device->wiredTo, bus.id) == 0;
}

// Both defaults must exist and pass, so a graph without a default input or output reads as not
// separate.
bool apartFromDefaults(const AudioGraph& graph, const AudioDevice* bus)
{
    return bus && isolatedDefault(graph.device(graph.defaultInput), *bus) &&
           isolatedDefault(graph.device(graph.defaultOutput), *bus);
}

const char* word(bool value)
{
    return value ? "true" : "false";
}

} // namespace

QByteArray voiceProbeLine(const AudioGraph& graph)
{
    const AudioDevice* input = deviceFor(graph, "BlackHole16ch_UID");
    const AudioDevice* output = deviceFor(graph, "BlackHole2ch_UID");
    // The line fits: with every word "false" it has 139 characters, so the length that snprintf
    // returns is also the length written.
    std::array<char, 256> line{};
    const int length = std::snprintf(
        line.data(), line.size(),
        "{\"inputReady\":%s,\"outputReady\":%s,\"separateDefaults\":%s,\"inputIdle\":%s,\"outputIdle\":%s,\"distinct\":%s,\"sampleRate\":%d}\n",
        word(voiceBusReady(input, 16)), word(voiceBusReady(output, 2)),
        word(apartFromDefaults(graph, input) && apartFromDefaults(graph, output)), word(input && !input->running),
        word(output && !output->running), word(input && output && input != output), requiredRate);
    return QByteArray(line.data(), length);
}

} // namespace sollerin
