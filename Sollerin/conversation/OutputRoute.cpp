// A reply is played only where it cannot leak somewhere that the user does not expect.

#include "Sollerin/conversation/LiveVoice.h"

#include "platform/audio/AudioServer.h"
#include "platform/security/Enrolment.h"

namespace sollerin {
namespace {

constexpr auto sharedSoundUid = "zoom.us.zoomaudiodevice.001";

} // namespace

std::optional<AudioDeviceId> LiveVoice::zoomOutput()
{
    const auto graph = audioGraph();
    if (const AudioDevice* const device = graph->deviceWithUid(sharedSoundUid))
        return device->id;
    return std::nullopt;
}

bool LiveVoice::signedDriver()
{
    // The check goes through the process that owns the device, not the device's name. A missing
    // device or a process that gives no reading counts as not enrolled.
    const auto graph = audioGraph();
    const AudioDevice* const device = graph->deviceWithUid(sharedSoundUid);
    const auto provider = device ? ProcessReading::of(device->owner) : std::nullopt;
    return provider && isEnrolled(*provider, ProgramRole::zoom);
}

std::optional<AudioDeviceId> LiveVoice::safeOutput(Audience audience)
{
    using enum AudioTransport;
    const auto graph = audioGraph();
    const AudioDevice* const device = graph->defaultDevice(AudioDirection::output);
    if (!device)
        return std::nullopt;
    // A presentation needs the default output to be virtual, to be the shared-sound device and to
    // have an enrolled provider. For this Mac the transport must be one of those listed, so a
    // virtual default output is refused.
    const bool safe = audience == Audience::presentation
                          ? device->transport == virtualDevice && zoomOutput() == device->id && signedDriver()
                          : isOneOf(device->transport, builtIn, usb, bluetooth, thunderbolt, hdmi);
    return safe ? std::optional(device->id) : std::nullopt;
}

std::optional<AudioDeviceId> LiveVoice::currentOutput() const
{
    // A capture pinned to other devices, or a virtual route that fails its check, leaves no
    // output, and `outputUnchanged` is then false.
    if ((pinnedCaptureRoute_ && pinnedCaptureRoute_->devices != virtualRoute) ||
        (virtualRoute && !virtualRoute->verify()))
        return std::nullopt;

    const auto output =
        remoteOutput() ? virtualRoute->micID() : safeOutput(presentation ? Audience::presentation : Audience::thisMac);
    // The default output may have moved since the share was pinned, so an otherwise acceptable
    // device is still refused here.
    if (presentation && !remoteOutput() && output != pinnedShare_)
        return std::nullopt;
    if (pinnedCaptureRoute_ && output != pinnedCaptureRoute_->output)
        return std::nullopt;
    return output;
}

} // namespace sollerin
