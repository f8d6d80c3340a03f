/*
 * Sets up the controller's callbacks and answers the state questions that its other methods ask
 * before they act. The panel, the consent desk and the inactivity watcher call back into the
 * controller, mostly to stop or approve a session. The predicates combine the owner, the deadline,
 * the plan and the scope, and give an empty or false answer once a session has been released.
 * Outgoing worker messages, activity marks, meter samples and diagnostics also pass through the
 * small helpers here.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime_audio/LiveFeedIO.h"
#include "Sollerin/realtime_audio/LiveFeedPanel.h"
#include "Sollerin/voices/NeuralVoice.h"

namespace sollerin {

// The callbacks capture this, so the controller must outlive their use. Sleep and a resigned login
// session both end the session as "inactive". The panel's "revoke_paid" goes to revokeDelegation
// during a delegated session; in other cases it is handled by control() like the other words.
LiveFeedController::LiveFeedController(DeviceController& devices, ui::Window& mainWindow, Defaults& defaults)
    : devices_(devices)
    , budget_(defaults)
    , settings_(defaults)
    , media_(defaults)
    , panel_(std::make_unique<LiveFeedPanel>(&mainWindow))
    , desk_(std::make_unique<ConsentDesk>(&mainWindow, devices))
    , inactivity_({.willSleep = [this] { stop("inactive"); }, .sessionResigned = [this] { stop("inactive"); }})
{
    desk_->valid = [this] { return valid(); };
    desk_->onStop = [this] { stop(); };
    panel_->approved = [this](const QString& text) { approve(text); };
    panel_->onReveal = [this] { notify(onReveal); };
    panel_->command = [this](const QString& word) {
        if (word == "revoke_paid" && delegated())
            notify(revokeDelegation);
        else
            control(word);
    };
}

// The desk's callbacks point at this object, so they are emptied before the members are destroyed.
LiveFeedController::~LiveFeedController()
{
    desk_->valid = {};
    desk_->onStop = {};
}

Diagnostics& LiveFeedController::history()
{
    if (!history_)
        history_ = std::make_unique<Diagnostics>();
    return *history_;
}

// Needs an owner whose client is still running, a deadline ahead and a validOwner callback that
// agrees. releaseSession sets end_ to 0 and drops the owner, so a finished session fails here.
// Without a validOwner callback the answer is false.
bool LiveFeedController::valid() const
{
    const auto client = owner_ ? owner_->handoffClient() : std::nullopt;
    return client && now() < end_ && validOwner && validOwner() && owner_ && owner_->stillRunning(*client);
}

std::optional<QUuid> LiveFeedController::performingFace() const
{
    if (!paidListening() || !settings_.current().expressive || change_.reconnecting() || !outputAllowed())
        return std::nullopt;
    return token_;
}

// A delegated session owns the face only in a solo conversation with its grant still valid; other
// sessions need the assistant link switched on.
bool LiveFeedController::ownsFace(const DeviceStartPeer& peer) const
{
    if (!authorized(peer) || !performingFace() || changingHost() || now() >= outputUntil_)
        return false;
    return delegatedValid_ ? plan_->soloConversation() && delegatedValid_() && valid() : link_.enabled();
}

// The order is the precedence: a reconnect hides the rest, a performance badge beats plain reply
// audio, and a chosen mute beats the passive floor. "preparing" means something is being read,
// spoken or waiting to be spoken.
std::optional<QString> LiveFeedController::visualSignal() const
{
    if (!listening())
        return std::nullopt;
    if (change_.reconnecting())
        return "changingHost";
    if (auto badge = performance_.badge(now(), link_.enabled(), speaking()))
        return badge;
    if (speaking())
        return "replyAudio";
    if (scope_->muted())
        return "mutedByChoice";
    if (plan_->floor == LivePlan::Floor::listen)
        return "passiveListening";
    return reading_ || !localText_.isEmpty() || speechActive_ ? "preparing" : "listening";
}

bool LiveFeedController::switchVoiceReady() const
{
    return !change_.local() || (warmedVoice_ && warmedVoice_->readyForSwitch());
}

std::optional<QString> LiveFeedController::provider() const
{
    return paidListening() && !change_.reconnecting() ? std::optional<QString>("OpenAI") : std::nullopt;
}

bool LiveFeedController::showsAvatar() const
{
    return ownsDevices_ && devices_.ready() && devices_.active().contains(DeviceSelection::webcam);
}

MeetingMedia::Media LiveFeedController::mediaInUse() const
{
    return {.live = provider().has_value(), .local = listening() && !plan_->paid(), .avatar = showsAvatar()};
}

LiveFeedIO* LiveFeedController::meetingRoute() const
{
    return dynamic_cast<LiveFeedIO*>(audio_.get());
}

Json LiveFeedController::playback() const
{
    return audio_ ? audio_->playbackSnapshot() : Json::object();
}

// A loss noted by the device layer is reported ahead of one from the meeting route.
std::optional<DeviceLoss> LiveFeedController::deviceLoss() const
{
    if (!ownsDevices_)
        return std::nullopt;
    if (const auto loss = devices_.audio() ? devices_.audio()->firstLoss() : std::nullopt)
        return loss;
    return meetingRoute() ? meetingRoute()->deviceLoss() : std::nullopt;
}

int LiveFeedController::secondsLeft() const
{
    return LiveReviewClock::remaining(end_, now()).value_or(0);
}

bool LiveFeedController::send(const Json& message)
{
    return pipe_ && pipe_->send(message);
}

// On false the session has already been stopped, so a caller must not go on using its plan or
// scope.
bool LiveFeedController::sendOrStop(const Json& message)
{
    if (send(message))
        return true;
    stop("backpressure");
    return false;
}

void LiveFeedController::mark(const QString& kind)
{
    if (!listening() || !activity_.isOn())
        return;
    activity_.add(kind, now());
    if (meter_)
        meter_->count(kind);
}

// Marks "output_consumed" when the voiced frame count starts to grow, not on each sample. Counts
// of 0, 480, 960, 960, 1200 give a mark at 480 and another at 1200, because the flat sample
// between them resets voicedFramesGrew_. recordEnd passes finalReason for the last sample.
void LiveFeedController::collect(const std::optional<QString>& finalReason)
{
    if (!meter_)
        return;
    const Json statistics = playback();
    const auto voiced = wholeNumberAt(statistics, "voicedFrames").value_or(0);
    const bool grew = std::exchange(lastVoiced_, voiced) < voiced;
    if (!std::exchange(voicedFramesGrew_, grew) && grew)
        mark("output_consumed");

    activity_.expire(now());
    meter_->sample(now(), activity_,
                   {.playback = statistics,
                    .timing = meetingRoute() ? meetingRoute()->timingWindow() : Json::object(),
                    .final = finalReason,
                    .device = deviceLoss()});
}

// Records nothing for a plan without audio. The time is measured from the scope's start and held
// at 0 or above, and is 0 when there is no scope.
void LiveFeedController::log(Diagnostics::Event event, Diagnostics::Reason reason)
{
    if (!plan_ || !plan_->audio())
        return;
    history().record(event, plan_->mac() ? Diagnostics::Source::mac : Diagnostics::Source::virtualDevices, reason,
                     scope_ ? std::int64_t(std::max(0.0, now() - scope_->start())) : 0,
                     meetingRoute() ? meetingRoute()->verificationSummary() : Json::object());
}

} // namespace sollerin
