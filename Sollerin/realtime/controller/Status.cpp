/*
 * Builds the status replies from the controller's current state without changing the session. The
 * basic reply can be given in every phase, since it falls back to defaults when there is no plan.
 * The detailed one starts from it, then adds the stored diagnosis after a session has finished, or
 * times and cost quotes during paid listening. The route and device checks here also serve the
 * code that runs the session.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "platform/system/Permissions.h"

namespace sollerin {

// Empty unless the current routes exist and also have a verified Zoom peer, so a caller gets the
// pair or nothing.
std::optional<MeetingMedia::Route> LiveFeedController::verifiedMeetingRoute()
{
    const auto routes = BlackHoleRoutes::current();
    const auto peer = routes ? routes->verifiedZoomDuplexPeer() : std::nullopt;
    if (!peer)
        return std::nullopt;
    return MeetingMedia::Route{*routes, *peer};
}

// Being switched on is not enough: the audio object must exist and still own its devices. tick()
// ends a session that took the devices and then fails this check.
bool LiveFeedController::holdsDevices() const
{
    return devices_.isOn() && devices_.audio() && devices_.audio()->owns();
}

Reply LiveFeedController::status()
{
    constexpr auto phaseWords = words<Phase>({{Phase::idle, "idle"},
                                              {Phase::review, "review"},
                                              {Phase::armed, "armed"},
                                              {Phase::starting, "starting"},
                                              {Phase::listening, "listening"},
                                              {Phase::finished, "finished"}});
    constexpr auto captureWords = words<Capture>({{Capture::idle, "idle"},
                                                  {Capture::pending, "pending"},
                                                  {Capture::ready, "ready"},
                                                  {Capture::failed, "failed"}});

    // Without a plan, people is 0 and the floor reads as listen. routeReady has two meanings: once
    // the session owns the devices it reports whether they are ready and held, and before that
    // whether a meeting route can be verified now.
    Reply reply = succeed({
        {"phase", phaseWords.word(phase_)},
        {"mode", liveModeWords.word(mode_)},
        {"reason", reason_},
        {"secondsLeft", secondsLeft()},
        {"people", plan_ ? plan_->people : 0},
        {"floor", LivePlan::floorWords.word(plan_ ? plan_->floor : LivePlan::Floor::listen)},
        {"selected", window_.selected()},
        {"window", LivePlan::windowWords.word(windowMode_)},
        {"windowState", LiveWindowContext::stateWords.word(window_.state())},
        {"capture", captureWords.word(capture_)},
        {"keyStored", stored_},
        {"routeReady", ownsDevices_ ? devices_.ready() && holdsDevices() : verifiedMeetingRoute().has_value()},
        {"microphoneAllowed", permissionStatus(Permission::microphone) == PermissionStatus::authorized},
        {"canSpeak", listening() && !change_.reconnecting() && outputAllowed()},
        {"playing", speaking()},
        {"providerConnected", provider().has_value()},
        {"audioInput", listening() ? plan_->source.value_or("virtual") : "none"},
        {"macAvailable", LiveMacAudio::available()},
        {"providerClose", providerCloseWords.word(providerClose_)},
        {"avatar", showsAvatar()},
        {"questions", turns_.questions()},
        {"dropped", turns_.dropped()},
    });
    // Left out when no usage is known, so a missing value can't be mistaken for zero seconds.
    if (lastUsage_)
        reply["lastUsageSeconds"] = *lastUsage_;
    return reply;
}

Reply LiveFeedController::detailedStatus()
{
    Reply reply = status();
    if (phase_ == Phase::finished) {
        reply.update(diagnostic_);
        if (verification_)
            reply["verification"] = *verification_;
    }
    // The fields below read the scope and the plan, which releaseSession clears, so other states
    // return early. Elapsed time is kept within the session: 612 seconds into a 600-second scope
    // reports 600.
    if (!paidListening())
        return reply;

    reply.update({{"session", scope_->id()},
                  {"revision", scope_->revision()},
                  {"durationSeconds", scope_->duration()},
                  {"extensionLimitSeconds", plan_->ceiling()},
                  {"elapsedSeconds", std::clamp(int(now() - scope_->start()), 0, scope_->duration())},
                  {"assistant", link_.enabled()},
                  {"activity", LivePlan::activityWords.word(activity_.mode())}});
    // The same quote is asked for twice, first for the present duration and then for the longest
    // one the plan allows. A quote that comes back without a price leaves its key out of the
    // reply.
    for (const auto& [key, seconds] :
         {std::pair{"estimatedUSD", scope_->duration()}, {"maximumUSD", plan_->ceiling()}}) {
        if (const Reply quote = budget_.quote({{"seconds", seconds}}); hasKey(quote, "estimatedUSD"))
            reply[key] = quote["estimatedUSD"];
    }
    if (link_.enabled() && plan_->proactiveRelay())
        reply["proactive"] = true;
    return reply;
}

} // namespace sollerin
