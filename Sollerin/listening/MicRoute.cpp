/*
 * Picks the capture input by checking the permission first, then the default input's transport,
 * UID and name.
 */
#include "Sollerin/listening/MicRoute.h"

#include "platform/audio/AudioServer.h"
#include "platform/system/Permissions.h"

namespace sollerin::MicRoute {

bool allowed(AudioTransport transport, const QString& name)
{
    using enum AudioTransport;
    const bool physical = isOneOf(transport, builtIn, usb, bluetooth, fireWire, thunderbolt);
    QString letters = name.toLower();
    // Case and spaces are dropped first, so "Black Hole 2ch" is compared as "blackhole2ch" and
    // refused.
    letters.removeIf([](QChar character) { return character.isSpace(); });
    return physical && !name.isEmpty() && !letters.contains("blackhole");
}

const AudioDevice* defaultInput(const AudioGraph& graph)
{
    const AudioDevice* const device = graph.defaultDevice(AudioDirection::input);
    // An empty UID or name fails as well.
    const bool passes = device && allowed(device->transport, device->uid) && allowed(device->transport, device->name);
    return passes ? device : nullptr;
}

std::optional<AudioDevice> allowedInput()
{
    if (permissionStatus(Permission::microphone) != PermissionStatus::authorized)
        return std::nullopt;
    const auto graph = audioGraph();
    // Returned as a copy, so the caller does not depend on the graph held here.
    if (const AudioDevice* const device = defaultInput(*graph))
        return *device;
    return std::nullopt;
}

} // namespace sollerin::MicRoute
