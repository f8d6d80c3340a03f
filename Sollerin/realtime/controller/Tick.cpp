/*
 * Drives a session forward on each tick and ends it when its conditions no longer hold. A tick
 * first checks time, owner, grant and consent, then expires waiting questions and snapshots,
 * checks devices and the meeting microphone, and finally does the work of the current phase. Many
 * of these steps can stop the session, so the state is checked again before later ones. Meeting
 * evidence arrives through a guarded callback and can end the session too.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"

namespace sollerin {
namespace {

constexpr double grantCheckSeconds = 3;
constexpr double heldStartSeconds = 60;
constexpr double heartbeatSeconds = 30;

} // namespace

void LiveFeedController::tick()
{
    if (!active())
        return;
    if (const auto reason = lapse())
        return stop(*reason);
    // lapse() runs the desk and the owner callbacks, which may stop the session themselves. While
    // the desk is still collecting consent, nothing further moves.
    if (!active() || (checkingConsent_ && desk_->collecting()))
        return;

    // Comparing before and after expire() shows whether a question ran out on this tick, so the
    // face learns once that no answer is coming.
    const bool wasAwaitingChat = awaitingChat();
    link_.expire(now());
    activity_.expire(now());
    if (wasAwaitingChat && !awaitingChat())
        performance_.unavailable(now());
    if (phase_ == Phase::review)
        return tickReview();

    if (snapshot_ && (now() >= snapshotExpiry_ || !window_.selected())) {
        snapshot_.reset();
        capture_ = Capture::idle;
    }
    if (ownsDevices_ && !holdsDevices())
        return stop("route_lost");
    if (pinned_ && phase_ != Phase::armed)
        gateOnMeetingMic();

    if (phase_ == Phase::starting)
        tickStart();
    else if (phase_ == Phase::listening)
        tickListening();
    if (active())
        refreshPanel();
}

// Why the session may not go on, if its time, its owner, its grant or its consent is gone.
std::optional<QString> LiveFeedController::lapse()
{
    if (now() >= end_)
        return "expired";
    if (!valid())
        return "owner_lost";
    // The grant is checked at intervals of 3 seconds rather than on each tick. stop() sets
    // nextGrantCheck_ to 0, which makes a check due at once.
    if (delegatedValid_ && now() >= nextGrantCheck_) {
        nextGrantCheck_ = now() + grantCheckSeconds;
        if (!grantHolds())
            return "owner_lost";
    }
    if (checkingConsent_ && !desk_->tick())
        return "changed";
    return std::nullopt;
}

void LiveFeedController::tickReview()
{
    if (pinned_) {
        inspectMedia(*pinned_, MeetingMedia::Refresh::whenDue);
        showSetupStatus();
    }
    showRemaining();
}

// Before launch an unsuitable microphone only delays the start; while listening it can stop the
// session.
void LiveFeedController::gateOnMeetingMic()
{
    inspectMedia(*pinned_, MeetingMedia::Refresh::whenDue);
    const bool awaitsLaunch = phase_ == Phase::starting && !pipe_;
    if (!awaitsLaunch && phase_ != Phase::listening)
        return;

    const auto decision = media_.decision({.verify = plan_->micPolicy == "verify",
                                           .expectsSpeech = plan_->floor != LivePlan::Floor::listen,
                                           .initial = awaitsLaunch});
    const QString obstacle = media_.evidence().mic == "muted" ? "zoom_mic_muted" : "zoom_mic_unknown";
    if (awaitsLaunch) {
        const bool held = decision == MeetingMedia::Decision::wait;
        // The deadline moves only when the held state flips. A hold that begins at 100 gives a
        // deadline of 160, and a tick at 130 leaves it there, so waiting can't go on forever. end_
        // caps both cases.
        if (std::exchange(launching_, held) != held)
            startDeadline_ = std::min(now() + (held ? heldStartSeconds : routeCheckSeconds), end_);
        reason_ = held ? obstacle : "route_check";
    } else if (decision == MeetingMedia::Decision::stop) {
        stop(obstacle);
    }
}

void LiveFeedController::tickStart()
{
    // While launching_ is set the launch is being held, so the timeout reports the microphone
    // obstacle instead of "start_timeout".
    if (now() >= startDeadline_)
        stop(launching_ ? reason_ : "start_timeout");
    else if (devices_.ready() && !pipe_ && !launching_)
        launch();
}

void LiveFeedController::tickListening()
{
    // Output permission has run out, so what is still queued is cleared. The session is checked
    // again afterwards.
    if (!outputAllowed() && outputUntil_ > 0)
        silence(Floor::cleared);
    if (!listening())
        return;
    if (now() - lastHealth_ >= heartbeatSeconds) {
        lastHealth_ = now();
        log(Diagnostics::Event::heartbeat);
    }
    collect();
    notify(motion, mouth_);
}

// The session guard keeps evidence that arrives after the release from reaching takeEvidence.
void LiveFeedController::inspectMedia(const MeetingMedia::Route& route, MeetingMedia::Refresh when)
{
    media_.refresh(route, when,
                   session_.guard([this](const MeetingMedia::Snapshot& evidence) { takeEvidence(evidence); }));
}

// The plan was agreed for the people who were there, so any change in their number ends the session.
void LiveFeedController::takeEvidence(const MeetingMedia::Snapshot& evidence)
{
    using Reason = Diagnostics::Reason;
    if (!valid())
        return;
    if (std::exchange(lastMic_, evidence.mic) != evidence.mic)
        log(Diagnostics::Event::mic,
            evidence.mic == "open" ? Reason::unmuted : (evidence.mic == "muted" ? Reason::muted : Reason::unknown));

    const auto count = evidence.participants;
    if (!count || !plan_)
        return;
    // The first known count becomes the baseline. With people at 2, a first count of 4 exceeds 3
    // and stops the session; a first count of 2 is kept, and a later 3 then stops it. An unknown
    // count changes nothing.
    if (*count > plan_->people + 1 || (baselineCount_ && baselineCount_ != count))
        stop("roster_changed");
    else
        baselineCount_ = count;
}

} // namespace sollerin
