/*
 * Reports on and starts audio device sharing at a chat's request, adding what the room knows of a
 * pending handoff and the live conversation to the answers of DeviceController. Starting takes two
 * calls: a review, then a commit that brings a ticket back as its sole parameter. A commit other
 * than devices_commit also arms a handoff, and while one is pending further reviews and commits
 * are refused.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/room/ControlCall.h"
#include "Sollerin/zoom/MeetingWindow.h"

namespace sollerin {
namespace {

constexpr double maxReportedHandoffSeconds = 90;

} // namespace

Reply PracticeRoom::deviceAgreements() const
{
    Reply reply = devices_->assistantAgreements();
    if (pendingHandoff_ && handoffTimer_.isActive() && handoffFits(*pendingHandoff_) &&
        (!live_ || live_->hasReaderStart())) {
        reply["handoffClient"] = chatClientWords.word(pendingHandoff_->client);
        // The remaining time is rounded up and kept between 1 and 90: 12.3 seconds reads as 13,
        // and a deadline that has just passed still reads as 1 while the timer has not fired.
        reply["handoffSecondsLeft"] =
            int(std::clamp(std::ceil(pendingHandoff_->expires - uptime()), 1.0, maxReportedHandoffSeconds));
    }
    if (live_ && live_->phase() != VoicePhase::finished && live_->directZoom()) {
        reply.update({{"solo", true},
                      {"keepOpen", live_->openZoom()},
                      {"addressMode", SoloAddressing::modeWords.word(live_->addressing.mode)},
                      {"soloDyadHint", live_->addressing.soloDyadHint}});
    }
    return reply;
}

Reply PracticeRoom::deviceStatus() const
{
    Reply reply = devices_->deviceStatus();
    if (live_) {
        if (const auto seconds = live_->soloSecondsLeft())
            reply["soloSecondsLeft"] = *seconds;
        reply = merged(reply, live_->addressingStatus());
    }
    const bool running = live_ && live_->phase() != VoicePhase::finished;
    reply["soloNoReview"] = devices_->canSkipReview() || (running && live_->directZoom());
    reply["keepZoomOpen"] = devices_->canKeepOpen() || (running && live_->openZoom());
    return reply;
}

// The server's ticket gate has already matched a commit to its review.
Reply PracticeRoom::startDevices(const ControlCall& call)
{
    if (!call.peer)
        return refuse(Refusal::denied);
    if (pendingHandoff_)
        return refuse(Refusal::busy);

    const DeviceController::ReviewOptions options{.handoffClient = formClient(),
                                                  .activeOnly = call.action.startsWith("listening_")};
    if (call.action.endsWith("_review"))
        return call.params.empty() ? devices_->assistantReview(options) : refuse(Refusal::invalid);
    const auto ticket = call.params.size() == 1 ? textAt(call.params, "ticket") : std::nullopt;
    if (!ticket)
        return refuse(Refusal::invalid);
    if (call.is("devices_commit"))
        return devices_->assistantStart(*ticket);

    const bool entitled = options.handoffClient && call.peer->stillRunning(*options.handoffClient);
    const bool managed = call.action.endsWith("_managed");
    // Failing here also invalidates the review, so the chat has to begin again with a new one. A
    // client that is not entitled gets denied; missing accessibility trust, which matters for
    // managed commits alone, gets unavailable.
    if (!entitled || (managed && !trustedForAccessibility())) {
        devices_->invalidateAssistantReview();
        return refuse(entitled ? Refusal::unavailable : Refusal::denied);
    }
    if (Reply started = devices_->assistantStart(*ticket, options); !succeeded(started))
        return started;
    // Arming has to follow the start, because it takes the audio object of the devices now
    // running.
    if (armHandoff(devices_->audio(), call.peer, managed))
        return succeed();
    // Devices that were started only for this handover must not stay on without it.
    if (!options.activeOnly)
        withdrawDevices();
    return refuse(Refusal::stale);
}

} // namespace sollerin
