/*
 * Gives each device loss its name and its sentence for the user, and judges the regular beat of a
 * device session. Both texts come from one table, searched by the enum value. pulse() renews the
 * lease through one callback and, when the beat fails, asks the other for a more exact cause
 * before it falls back on its own.
 */
#include "Sollerin/audio/DeviceLoss.h"

#include <algorithm>
#include <array>

namespace sollerin {
namespace {

// A beat of exactly this length already counts as late.
constexpr double lateBeatSeconds = 1.1;

struct Row {
    DeviceLoss loss;
    const char* rawValue;
    const char* message;
};

using enum DeviceLoss;
// clang-format off
constexpr auto rows = std::to_array<Row>({
    {latePulse, "latePulse", "The Mac app missed its device check. Start a new session when the Mac responds."},
    {audioLease, "audioLease", "Audio ownership could not be renewed. Check the devices before restarting."},
    {audioExpired, "audioExpired", "The virtual audio session expired. Reconnect both audio devices."},
    {routeChanged, "routeChanged", "The virtual audio routes changed or became unavailable. Check both Zoom selections."},
    {zoomPeer, "zoomPeer", "Couldn’t verify Zoom as the only app on both routes. Check the audio selections."},
    {slowVerification, "slowVerification", "Zoom audio verification took too long. Devices stopped. Check Mac load before retrying."},
    {streamOpen, "streamOpen", "The virtual audio stream couldn’t open. Check permission and both Zoom selections."},
    {streamInterrupted, "streamInterrupted", "The audio stream was interrupted. Check the virtual devices before starting again."},
    {streamClose, "streamClose", "The virtual audio stream didn’t close cleanly. Check both devices before restarting."},
    {videoStalled, "videoStalled", "The avatar stopped updating. All devices are off."},
    {videoReceiver, "videoReceiver", "The local video receiver disconnected."},
    {streamDeadline, "streamDeadline", "The audio window expired before its next check. Check the session time and Mac load."},
    {streamDiscontinuity, "streamDiscontinuity", "An audio timestamp was missing, repeated or out of sequence. Check the virtual devices before restarting."},
    {streamFormat, "streamFormat", "The audio stream contained an invalid buffer or sample. Check the device format before restarting."},
    {streamOverflow, "streamOverflow", "The virtual speaker buffer filled up. Check Mac load before restarting."},
    {streamRouteEvent, "streamRouteEvent", "Core Audio reported a device or routing change. Check both Zoom audio selections."},
    {streamPermission, "streamPermission", "The Mac no longer allows audio input. Check microphone permission before restarting."},
});
// clang-format on

const Row& rowOf(DeviceLoss loss)
{
    // The result is dereferenced unchecked, so a new DeviceLoss value must get its row in the
    // table.
    return *std::ranges::find(rows, loss, &Row::loss);
}

} // namespace

QString message(DeviceLoss loss)
{
    return rowOf(loss).message;
}

QString rawValue(DeviceLoss loss)
{
    return rowOf(loss).rawValue;
}

std::optional<DeviceLoss> pulse(double elapsed, const std::function<bool()>& renew,
                                const std::function<std::optional<DeviceLoss>()>& cause)
{
    // A negative time counts as late too, and a late beat skips renew() altogether.
    const bool inTime = elapsed >= 0 && elapsed < lateBeatSeconds;
    if (inTime && renew())
        return std::nullopt;
    // The reported cause wins over both defaults. Without one, a failed renewal after 1.0 seconds
    // gives audioLease, and a beat after 1.2 seconds gives latePulse.
    return cause().value_or(inTime ? audioLease : latePulse);
}

} // namespace sollerin
