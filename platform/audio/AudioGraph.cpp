#include "platform/audio/AudioGraph.h"

#include <algorithm>

namespace sollerin {

bool isPhysical(AudioTransport transport)
{
    using enum AudioTransport;
    return transport == builtIn || transport == usb || transport == bluetooth || transport == fireWire ||
           transport == thunderbolt;
}

const AudioDevice* AudioGraph::device(AudioDeviceId id) const
{
    const auto found = std::ranges::find(devices, id, &AudioDevice::id);
    return found == devices.end() ? nullptr : &*found;
}

const AudioDevice* AudioGraph::deviceWithUid(const QString& uid) const
{
    if (std::ranges::count(devices, uid, &AudioDevice::uid) != 1)
        return nullptr;
    return &*std::ranges::find(devices, uid, &AudioDevice::uid);
}

const AudioDevice* AudioGraph::defaultDevice(AudioDirection direction) const
{
    const AudioDevice* found = device(direction == AudioDirection::input ? defaultInput : defaultOutput);
    return found && found->channels(direction) > 0 ? found : nullptr;
}

const AudioProcess* AudioGraph::process(AudioProcessId id) const
{
    const auto found = std::ranges::find(processes, id, &AudioProcess::id);
    return found == processes.end() ? nullptr : &*found;
}

} // namespace sollerin
