#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace sollerin {

// Every way in which running virtual devices can be lost.
enum class DeviceLoss {
    latePulse,
    audioLease,
    audioExpired,
    routeChanged,
    zoomPeer,
    slowVerification,
    streamOpen,
    streamInterrupted,
    streamClose,
    videoStalled,
    videoReceiver,
    streamDeadline,
    streamDiscontinuity,
    streamFormat,
    streamOverflow,
    streamRouteEvent,
    streamPermission,
};

// The sentence for the user.
QString message(DeviceLoss loss);
QString rawValue(DeviceLoss loss);

// Judges one beat of a device session, `elapsed` seconds after the one before: nothing when it is healthy. A late beat
// never renews, so that a lease cannot outlive a stalled application.
std::optional<DeviceLoss> pulse(double elapsed, const std::function<bool()>& renew,
                                const std::function<std::optional<DeviceLoss>()>& cause);

// Why a speaker turn gave no audio.
struct DeviceIssue {
    QString errorDescription;
    // The devices worked, but nobody spoke clearly.
    bool silence = false;

    bool operator==(const DeviceIssue&) const = default;
};

} // namespace sollerin
