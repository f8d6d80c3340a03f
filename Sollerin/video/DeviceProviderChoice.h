#pragma once

#include "platform/core/Words.h"

namespace sollerin {

// Our own webcam and audio driver, or OBS and the compatibility pair. The values are the panel's segments.
enum class DeviceProviderChoice { native, compatibility };

inline constexpr auto deviceProviderWords = words<DeviceProviderChoice>({
    {DeviceProviderChoice::native, "native"},
    {DeviceProviderChoice::compatibility, "compatibility"},
});

constexpr DeviceProviderChoice providerOfSegment(int segment)
{
    return segment == 1 ? DeviceProviderChoice::compatibility : DeviceProviderChoice::native;
}
constexpr int segmentOf(DeviceProviderChoice provider)
{
    return static_cast<int>(provider);
}

} // namespace sollerin
