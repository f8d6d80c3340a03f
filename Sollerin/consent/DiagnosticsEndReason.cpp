/*
 * Reduces the many words that can end a realtime session to the log's few reasons. A device loss
 * with a reason of its own decides first; otherwise the word is looked up, so text from outside
 * the table does not reach the log.
 */
#include "Sollerin/consent/Diagnostics.h"

#include "Sollerin/audio/DeviceLoss.h"

namespace sollerin {
namespace {

using Reason = Diagnostics::Reason;

// Several words may share a reason, so this table serves for parsing only, not for turning a
// reason back into a word.
constexpr auto endReasons = words<Reason>({
    {Reason::muted, "zoom_mic_muted"},
    {Reason::unknown, "zoom_mic_unknown"},
    {Reason::route, "route_lost"},
    {Reason::route, "route_changed"},
    {Reason::route, "virtual_pair_required"},
    {Reason::route, "physical_route_required"},
    {Reason::input, "input_failed"},
    {Reason::output, "output_failed"},
    {Reason::output, "voice_failed"},
    {Reason::permission, "permission_denied"},
    {Reason::permission, "access_denied"},
    {Reason::withdrawn, "stop"},
    {Reason::roster, "roster_changed"},
    {Reason::roster, "changed"},
    {Reason::owner, "inactive"},
    {Reason::owner, "owner_lost"},
    {Reason::closed, "closed"},
    {Reason::closed, "limit"},
    {Reason::closed, "expired"},
    {Reason::privacy, "privacy"},
    {Reason::worker, "worker_lost"},
    {Reason::worker, "worker_unavailable"},
    {Reason::worker, "backpressure"},
    {Reason::provider, "provider"},
    {Reason::provider, "network"},
    {Reason::provider, "invalid_start"},
    {Reason::timeout, "start_timeout"},
    {Reason::timeout, "timeout"},
    {Reason::video, "avatar_unavailable"},
    {Reason::unconfirmed, "close_unconfirmed"},
});

} // namespace

Reason Diagnostics::terminal(const QString& reason, std::optional<DeviceLoss> loss)
{
    using enum DeviceLoss;
    // An empty loss matches none of these tests. With latePulse the result is clock even if the
    // word is "route_lost".
    if (isOneOf(loss, streamDeadline, latePulse, slowVerification))
        return Reason::clock;
    if (isOneOf(loss, streamRouteEvent, routeChanged, zoomPeer))
        return Reason::route;
    if (loss == streamPermission)
        return Reason::permission;
    // Losses not named above also end up here; an unlisted word becomes other.
    return endReasons.parse(reason).value_or(Reason::other);
}

} // namespace sollerin
