/*
 * Handles the messages that the worker sends during a session. event() checks that the session,
 * its owner and its time still stand, then picks a handler by message type. The handlers start
 * listening, feed audio or text to the output, pass questions to the assistant link, and update
 * the face and the activity record. Messages that break the expected order or shape mostly end the
 * session, while optional cues and late questions are dropped. A closing message ends it and
 * decides which failure notice the panel shows.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/realtime/ProviderError.h"
#include "Sollerin/realtime_audio/LiveAudioRoute.h"
#include "Sollerin/realtime_audio/LiveFeedPanel.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

constexpr qsizetype mostWaitingLines = 8;
constexpr double freshLevelSeconds = 0.25;

} // namespace

// An unknown type stops the session rather than being skipped. The pipe and plan are checked first
// because handlers use the plan without testing it.
void LiveFeedController::event(const Json& message)
{
    using Self = LiveFeedController;
    static const std::map<QString, void (Self::*)(const Json&)> handlers = {
        {"ready", &Self::onReady},
        {"activity", &Self::onActivity},
        {"expression", &Self::onExpression},
        {"face_request", &Self::onFaceRequest},
        {"speech", &Self::onSpeech},
        {"speech_config", &Self::onSpeechConfig},
        {"profile", &Self::handleChange},
        {"reconnecting", &Self::handleChange},
        {"say", &Self::onSay},
        {"caption", &Self::onCaption},
        {"ask", &Self::onAsk},
        {"ask_cancelled", &Self::onAskCancelled},
        {"audio", &Self::onAudio},
        {"question", &Self::onQuestion},
        {"cut", &Self::onCut},
        {"privacy", &Self::onPrivacy},
        {"error", &Self::onEnd},
        {"ended", &Self::onEnd},
    };

    const auto type = textAt(message, "type");
    if (!active() || !plan_ || !pipe_ || !type || now() >= end_)
        return stop("expired");
    if (!valid())
        return stop("owner_lost");
    if (!handlers.contains(*type))
        return stop("unexpected_event");
    (this->*handlers.at(*type))(message);
}

void LiveFeedController::onReady(const Json&)
{
    // A second "ready" is refused here, since the phase is no longer starting.
    if (phase_ != Phase::starting || !audio_)
        return stop("invalid_start");
    // The callbacks are set before start(), so a failure reported during startup is not missed.
    // The guard silences them once the session is released.
    audio_->level = session_.guard([this](float level) { takeLevel(level); });
    audio_->failed = session_.guard([this] { stop("stream_lost"); });
    audio_->expired = session_.guard([this] { stop("expired"); });
    if (!scope_ || !audio_->start(end_, scope_->hardEnd()))
        return stop("input_failed");

    phase_ = Phase::listening;
    reason_ = "none";
    mark("connected");
    log(Diagnostics::Event::listening);
    if (plan_->avatar)
        log(Diagnostics::Event::video, Diagnostics::Reason::video);
    // Runs the checks and the first listening step now instead of waiting for the timer.
    tick();
}

void LiveFeedController::onActivity(const Json& message)
{
    // Unlike an unknown message type, an unknown kind is ignored. Delegation results change the
    // face only while the assistant link is on.
    const auto kind = textAt(message, "kind");
    if (!isOneOf(kind, "user_speaking", "assistant_speaking", "assistant_quiet", "provider_audio",
                 "delegation_requested", "delegation_blocked", "delegation_delivered", "delegation_declined",
                 "delegation_completed", "interrupted"))
        return;
    if (kind == "user_speaking")
        change_.disturb();
    else if (link_.enabled() && kind == "delegation_completed")
        performance_.acknowledged(now());
    else if (link_.enabled() && isOneOf(kind, "delegation_declined", "delegation_blocked"))
        performance_.unavailable(now());
    mark(*kind);
}

void LiveFeedController::onExpression(const Json& message)
{
    if (cuesEnabled())
        performance_.queue(message, now());
}

void LiveFeedController::onFaceRequest(const Json& message)
{
    const QString cue = textAt(message, "cue").value_or("");
    // The message must hold exactly a type and a cue, and the grant and owner are checked again
    // before the cue is accepted.
    if (message.size() != 2 || !matchesWhole(cue, "[a-z_]{1,40}") || !cuesEnabled() || !grantHolds() || !valid())
        return;
    // The sound level must be recent for the face to count as speaking: a reading 0.1 seconds old
    // does, one 0.3 seconds old does not.
    if (performance_.request(cue, now(), speaking() && now() - levelAt_ < freshLevelSeconds))
        notify(performCue, cue);
}

void LiveFeedController::onSpeech(const Json& message)
{
    const auto active = boolAt(message, "active");
    if (!active)
        return stop("protocol");
    speechActive_ = *active;
    if (speechActive_)
        change_.disturb();
}

void LiveFeedController::onSpeechConfig(const Json& message)
{
    // An echo that nobody asked for is a protocol error, and so is one where a sent value is
    // missing or different. tuning_ changes only after the whole set has matched.
    if (!awaitingTuning_)
        return stop("protocol");
    const Json sent = awaitingTuning_->speech();
    for (const auto& [key, value] : sent.items()) {
        if (wholeNumberAt(message, key) != asInteger(value))
            return stop("protocol");
    }
    tuning_ = *std::exchange(awaitingTuning_, std::nullopt);
}

void LiveFeedController::onSay(const Json& message)
{
    const auto text = textAt(message, "text");
    // Text to be spoken locally is valid only with a local voice and outside a reconnect.
    if (!change_.local() || change_.reconnecting() || !text || !LiveAssistantLink::isSpeakable(*text))
        return stop("protocol");
    localPending_ = true;
    change_.disturb();
    // Without permission to speak the line is dropped, but it has already counted as pending and
    // as a disturbance to a profile change.
    if (!maySpeak())
        return;
    // Eight lines may wait; a ninth ends the session rather than letting speech fall further
    // behind.
    if (localText_.size() == mostWaitingLines)
        return stop("backpressure");
    localText_ << *text;
    renderLocal();
}

void LiveFeedController::onCaption(const Json& message)
{
    if (listening())
        activity_.addCaption(textAt(message, "speaker"), textAt(message, "text"), now());
}

void LiveFeedController::onAsk(const Json& message)
{
    const auto turn = textAt(message, "turn");
    const auto text = textAt(message, "text");
    if (!listening() || !link_.enabled() || !turn || !text)
        return;
    // A question the link won't take is declined so that the worker gets an answer, but only if
    // its turn is a valid UUID.
    if (link_.offer(*turn, *text, now())) {
        performance_.offered(now());
        mark("question");
        notify(motion, mouth_);
    } else if (parseUuid(turn)) {
        send({{"type", "decline"}, {"turn", *turn}});
    }
}

void LiveFeedController::onAskCancelled(const Json& message)
{
    const auto turn = textAt(message, "turn");
    // The face is told only if this cancellation really ended the wait; one for a different turn
    // leaves the pending question alone.
    if (!turn || !awaitingChat())
        return;
    link_.cancel(turn);
    if (!awaitingChat())
        performance_.unavailable(now());
}

void LiveFeedController::onAudio(const Json& message)
{
    // Provider audio has no place while the voice is local or the connection is changing.
    if (change_.local() || change_.reconnecting())
        return stop("protocol");
    // Audio that arrives when speaking is not allowed is dropped without ending the session.
    if (!plan_->paid() || !maySpeak())
        return;
    const auto text = textAt(message, "audio");
    const auto pcm = text ? decodeBase64(*text) : std::nullopt;
    if (pcm && audio_->enqueue(*pcm, outputUntil_))
        return;

    // Bad data and a refused enqueue both land here. The scope tells a real output failure from
    // time simply running out: an ended session stops, while an ended floor only clears the sound.
    switch (scope_->outputFailure(now())) {
    case LiveScope::OutputFailure::sessionExpired:
        return stop("expired");
    case LiveScope::OutputFailure::floorEnded:
        return silence(Floor::cleared);
    case LiveScope::OutputFailure::failed:
        return stop("output_failed");
    }
}

void LiveFeedController::onQuestion(const Json& message)
{
    const auto text = textAt(message, "text");
    // Questions as text belong to unpaid sessions, so one in a paid session ends it.
    if (plan_->paid() || !text)
        return stop("invalid_turn");
    turns_.accept(*text, now());
}

void LiveFeedController::onCut(const Json&)
{
    // In an unpaid session a cut drops the waiting turns, and if the floor had been granted it
    // also mutes the scope and clears the floor. In other cases the sound stops but the floor is
    // kept.
    const bool endsGrant = !plan_->paid() && plan_->floor == LivePlan::Floor::granted;
    if (!plan_->paid())
        turns_.clear();
    else if (speaking())
        performance_.interrupted(now());
    if (endsGrant)
        scope_->change("mute", now());
    silence(endsGrant ? Floor::cleared : Floor::kept);
}

void LiveFeedController::onPrivacy(const Json&)
{
    stop("privacy");
}

void LiveFeedController::onEnd(const Json& message)
{
    const QString given = textAt(message, "reason").value_or("");
    // A reason is kept only if it is a plain word of up to 48 letters, digits or underscores; "bad
    // reason!" becomes "closed".
    const QString reason = matchesWhole(given, "[A-Za-z0-9_]{1,48}") ? given : "closed";
    const bool failed = textAt(message, "type") == "error";
    // Read before stop() resets the plan. Notice::none leaves the notice to the code below, so the
    // panel does not show two.
    const bool paid = plan_->paid();
    stop(reason, Notice::none);

    // The vetted error fields are added after the stop, so detailedStatus can return them once the
    // phase is finished. An ordinary "ended" shows no failure.
    if (const auto error = failed && paid ? ProviderError::vetted(message) : std::nullopt) {
        diagnostic_.update(error->fields());
        panel_->showFailure({.detail = error->label, .code = error->code, .parameter = error->parameter, .paid = true});
    } else if (failed || isOneOf(reason, "close_unconfirmed", "connection_lost")) {
        panel_->showFailure({.detail = reason == "close_unconfirmed" ? "unconfirmed" : reason, .paid = paid});
    }
}

} // namespace sollerin
