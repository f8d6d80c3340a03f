#pragma once

#include "platform/audio/AudioGraph.h"

namespace sollerin {

// One of the user's own default devices, with the format of the float stream that we would open on it.
struct MacLiveEndpoint {
    AudioDeviceId device = 0;
    QString uid;
    int rate = 0;
    int channels = 0;
    // The selected jack or built-in speaker, where there is a choice.
    std::optional<std::uint32_t> source;

    static std::optional<MacLiveEndpoint> in(const AudioGraph& graph, AudioDirection direction);
    // A virtual device can claim any transport, so its name is looked at too.
    static bool physical(AudioTransport transport, const QString& name, const QString& uid);

    bool operator==(const MacLiveEndpoint&) const = default;
};

// The default microphone and output, when both are physical. A pair that differs means that the hardware has changed.
struct MacLivePair {
    MacLiveEndpoint input;
    MacLiveEndpoint output;

    // A fresh reading, on any thread.
    static std::optional<MacLivePair> current();
    static std::optional<MacLivePair> in(const AudioGraph& graph);

    bool operator==(const MacLivePair&) const = default;
};

} // namespace sollerin
