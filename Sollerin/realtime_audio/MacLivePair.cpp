/*
 * Picks the default microphone and output out of an audio graph and accepts them only as a pair of
 * physical devices with a listed sample rate. Both ends are read from one graph, so they belong to
 * the same reading, and if either is refused there is no pair at all.
 */
#include "Sollerin/realtime_audio/MacLivePair.h"

#include "platform/audio/AudioServer.h"
#include "platform/core/Words.h"

namespace sollerin {

bool MacLiveEndpoint::physical(AudioTransport transport, const QString& name, const QString& uid)
{
    QString letters = (name + uid).toLower();
    // Spaces and punctuation go first, so that "Black Hole 2ch" becomes "blackhole2ch" and still
    // matches.
    letters.removeIf([](QChar character) { return !character.isLetterOrNumber(); });
    constexpr std::array virtualWords = {"blackhole", "loopback", "virtual", "soundflower", "aggregate", "sollerin"};
    return isPhysical(transport) && !name.isEmpty() && !uid.isEmpty() &&
           std::ranges::none_of(virtualWords, [&](const char* word) { return letters.contains(word); });
}

std::optional<MacLiveEndpoint> MacLiveEndpoint::in(const AudioGraph& graph, AudioDirection direction)
{
    const AudioDevice* device = graph.defaultDevice(direction);
    if (!device || !physical(device->transport, device->name, device->uid) ||
        !isOneOf(device->rate, 16'000, 24'000, 32'000, 44'100, 48'000, 96'000))
        return std::nullopt;
    // The sound server mixes and converts. Above 48 kHz one of its cycles could be longer than a block may be.
    return MacLiveEndpoint{device->id, device->uid, std::min(device->rate, 48'000),
                           std::min(device->channels(direction), 2), device->source};
}

std::optional<MacLivePair> MacLivePair::in(const AudioGraph& graph)
{
    const auto input = MacLiveEndpoint::in(graph, AudioDirection::input);
    const auto output = MacLiveEndpoint::in(graph, AudioDirection::output);
    // One device may serve both directions, but then id and uid must both agree. An id shared by
    // two uids, or the reverse, contradicts itself and is refused.
    if (!input || !output || (input->device == output->device) != (input->uid == output->uid))
        return std::nullopt;
    return MacLivePair{*input, *output};
}

std::optional<MacLivePair> MacLivePair::current()
{
    return in(*audioGraph());
}

} // namespace sollerin
