/*
 * Carries a paid live session from one host profile to another without ending it. A request sets
 * the mode and context, the library's selection comes back through propose, and the queued switch
 * then waits for the new avatar and, where one is needed, the new local voice. A repeating tick
 * sends the turn to the worker once output has gone quiet, and the worker's answer applies the
 * switch, drops it or ends the session. The pending switch lives in change_, while staging_ guards
 * the voice's warm-up callback. profile_ keeps the old host until the application has accepted the
 * new one.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/voices/NeuralVoice.h"
#include "Sollerin/zoom/ReceiverSettings.h"

namespace sollerin {

using Outcome = LiveProfileChange::State;

// Runs the switch commands for a paid session that is listening. Every accepted action other than
// "switch" falls through to the shared status reply, so "status" itself needs no branch of its
// own.
Reply LiveFeedController::profileTool(const Json& params, const std::function<bool(const QString&)>& select)
{
    const auto action = textAt(params, "action");
    if (!paidListening() || !action)
        return refuse(Refusal::denied);
    if (action == "switch")
        return requestSwitch(params, select);

    if (action == "cancel") {
        // Three fields means action, session and revision; anything extra or missing is answered
        // as stale.
        if (params.size() != 3 || !quotesSwitchState(params))
            return refuse(Refusal::stale);
        // After the commit the worker may already be changing host, so a cancel is refused from
        // then on.
        if (!change_.pending() || change_.committed())
            return refuse(Refusal::busy);
        abandon(Outcome::cancelled);
    } else if (action == "check_label" && params.size() == 1 && !plan_->mac()) {
        checkName();
    } else if (action != "status" || params.size() != 1) {
        // Also reached by "check_label" with extra fields or on a Mac plan, not just by unknown
        // words.
        return refuse(Refusal::invalid);
    }
    return switchStatus();
}

// A caller has to repeat the session and revision from its last status. If the switch state has
// moved on since, the revision differs and the request is refused instead of acting on an outdated
// picture.
bool LiveFeedController::quotesSwitchState(const Json& params) const
{
    return textAt(params, "session") == scope_->id() && wholeNumberAt(params, "revision") == change_.revision();
}

Reply LiveFeedController::requestSwitch(const Json& params, const std::function<bool(const QString&)>& select)
{
    const QString id = textAt(params, "id").value_or("");
    const auto mode = textAt(params, "mode");
    const auto context = textAt(params, "context");
    // A mode or context that is present but yields no text makes hasKey and has_value disagree, so
    // it is refused rather than treated as left out.
    if (!hasOnlyKeys(params, {"action", "session", "revision", "id", "mode", "context"}) || !HostProfile::validID(id) ||
        hasKey(params, "mode") != mode.has_value() || hasKey(params, "context") != context.has_value())
        return refuse(Refusal::invalid);
    if (!quotesSwitchState(params))
        return refuse(Refusal::stale);
    if (change_.pending() || !plan_->profileSwitch)
        return refuse(Refusal::busy);

    // The library asks the room, which calls `propose` before `select` returns.
    preferredSwitch_ = mode;
    contextForSwitch_ = context;
    const bool selected = select(id);
    // Cleared straight after the call, so that a later propose which did not come from this
    // request uses the saved voice mode and no context.
    preferredSwitch_.reset();
    contextForSwitch_.reset();
    return selected ? switchStatus() : refuse(Refusal::unavailable);
}

Reply LiveFeedController::switchStatus() const
{
    // The application's callbacks may have ended the session meanwhile.
    if (!paidListening())
        return refuse(Refusal::denied);
    return succeed({{"session", scope_->id()},
                    {"revision", change_.revision()},
                    {"phase", LiveProfileChange::stateWords.word(change_.state())},
                    {"active", fieldsOf(profile_)},
                    {"pending", fieldsOf(change_.target())},
                    {"voice", change_.voice()},
                    {"usesLocalVoice", change_.local()},
                    {"enabled", plan_->profileSwitch},
                    {"reconnectAllowed", plan_->allowReconnect},
                    {"contextAllowed", plan_->retainContext},
                    {"contextUsed", change_.contextUsed()},
                    {"switches", change_.switches()},
                    {"receiverName", nameMatch_},
                    {"secondsLeft", secondsLeft()},
                    {"camera", showsAvatar()}});
}

// Queues the profile that the library selected. The call to enqueue stands last in the condition,
// so a session that may not switch leaves change_ untouched.
bool LiveFeedController::propose(const HostProfile& profile)
{
    const auto& saved = settings_.current();
    const LiveProfileChange::Request request{.profile = profile,
                                             .mode = preferredSwitch_.value_or(saved.voiceMode),
                                             .context = contextForSwitch_,
                                             .now = now(),
                                             .end = end_,
                                             .timeoutSeconds = saved.switchTimeoutSeconds};
    if (!paidListening() || !valid() || awaitingTuning_ || !change_.enqueue(request, *plan_))
        return false;

    performance_.clearMotion();
    stagedFrameReady_ = false;
    // Without a local voice this half counts as ready from the start, and the avatar alone decides
    // when the switch is warm.
    stagedVoiceReady_ = !change_.pending()->localVoice;
    if (!stagedVoiceReady_) {
        stagedVoice_ = std::make_unique<NeuralVoice>(profile.engine(), profile.voiceHost());
        stagedVoice_->warm(
            staging_.guard([this, profile](bool ready) { stagePartReady(profile, ready, stagedVoiceReady_); }));
    }
    mark("profile_queued");
    // Told last, so an application that calls prepared from inside this callback finds the flags
    // already reset and its answer is kept.
    notify(onPrepare, request.profile);
    return true;
}

void LiveFeedController::prepared(const HostProfile& profile, bool success)
{
    stagePartReady(profile, success, stagedFrameReady_);
}

// The avatar and the voice get ready side by side; whichever comes second makes the switch warm.
void LiveFeedController::stagePartReady(const HostProfile& profile, bool success, bool& part)
{
    // An answer for a profile that is no longer the target, or one that arrives after the commit,
    // changes nothing.
    if (change_.target() != profile || change_.committed())
        return;
    if (!valid() || !listening())
        return stop("owner_lost");
    // part refers to stagedFrameReady_ or stagedVoiceReady_, depending on who reported.
    part = success;
    if (!success || stagedVoiceIsLost())
        abandon(Outcome::failed);
    else if (stagedFrameReady_ && stagedVoiceReady_)
        change_.warm(profile);
}

// A voice that is still warming is not lost. This turns true when a voice that had reported ready
// can no longer take over.
bool LiveFeedController::stagedVoiceIsLost() const
{
    return stagedVoice_ && stagedVoiceReady_ && !stagedVoice_->readyForSwitch();
}

// Comparing with true makes an unknown "quiet" value count as still playing.
bool LiveFeedController::outputIsIdle() const
{
    return !reading_ && localText_.isEmpty() && boolAt(playback(), "quiet") == true;
}

// Moves a waiting switch forward, in a fixed order: the tuning deadline, the owed idle message,
// the timeout, the lost voice and last the turn. A timeout before the commit drops just the
// switch, because the old host is still in place; after the commit it ends the session.
void LiveFeedController::transitionTick()
{
    if (!paidListening() || (!awaitingTuning_ && !change_.pending() && !localPending_) || !valid())
        return;
    if (awaitingTuning_ && now() >= configureBy_)
        return stop("protocol");

    const bool idle = outputIsIdle();
    // The exchange runs only when output is idle, so the flag survives until then and the message
    // goes out once.
    if (idle && std::exchange(localPending_, false) && !sendOrStop({{"type", "local_idle"}}))
        return;

    // Once the turn is out, only the worker knows who is speaking.
    if (change_.timedOut(now()))
        return change_.committed() ? stop("protocol") : abandon(Outcome::expired);
    if (!change_.committed() && stagedVoiceIsLost())
        return abandon(Outcome::failed);

    // The wait is set in milliseconds while the clock runs in seconds, so 500 is passed as 0.5.
    const bool quiet = idle && !speechActive_ && !awaitingChat() && !speaking();
    if (const auto turn = change_.next(now(), quiet, settings_.current().quietMs / 1000.0))
        sendOrStop(*turn);
}

void LiveFeedController::handleChange(const Json& message)
{
    if (!listening())
        return;
    // Taken before receive, which may change the pending switch, so applySwitch still has the
    // profile it needs.
    const auto target = change_.target();
    switch (change_.receive(message, now())) {
    case LiveProfileChange::Response::apply:
        return applySwitch(*target);
    case LiveProfileChange::Response::failed:
        return abandon(Outcome::failed);
    case LiveProfileChange::Response::uncertain:
        return stop("protocol");
    case LiveProfileChange::Response::waiting:
        return refreshIdentityPanel();
    case LiveProfileChange::Response::ignore:
        return;
    }
}

// Puts the new host in place. Output is checked for quiet again, because speech may have begun
// since the turn was sent; if it has, or the application declines, the session stops instead of
// running with two ideas of who the host is.
void LiveFeedController::applySwitch(const HostProfile& target)
{
    auto voice = std::move(stagedVoice_);
    bool shown = !speechActive_ && outputIsIdle();
    if (shown) {
        // Replaces the old host's voice even when nothing was staged; renderLocal then builds one
        // from profile_ when it needs it.
        warmedVoice_ = std::move(voice);
        performance_.restart();
        clearFace();
        shown = onCommit && onCommit(target);
    }
    // onCommit may itself have ended the session, so listening is asked again before profile_
    // changes.
    if (!shown || !listening()) {
        notify(onAbandon, target);
        return stop("protocol");
    }

    profile_ = target;
    mark("profile_applied");
    checkName();
    refreshIdentityPanel();
}

// Drops the pending switch and keeps the current host. The warm-up callback is revoked first, so a
// late result cannot reach stagePartReady. When discard returns no target, nobody is notified.
void LiveFeedController::abandon(Outcome outcome)
{
    staging_.revoke();
    stagedVoice_.reset();
    if (const auto target = change_.discard(outcome)) {
        notify(onAbandon, *target);
        mark("profile_failed");
    }
}

void LiveFeedController::checkName()
{
    // An answer still on its way may concern the previous host's name, so it is cut off before the
    // new check.
    labelCheck_.revoke();
    const bool checkable = receiver && !plan_->mac();
    nameMatch_ = checkable ? "checking" : "unknown";
    if (!checkable)
        return;
    receiver->readSelfName(profile_->displayName + " - Sollerin™", labelCheck_.guard([this](const QString& answer) {
        nameMatch_ = isOneOf(answer, "match", "different") ? answer : "unknown";
    }));
}

} // namespace sollerin
