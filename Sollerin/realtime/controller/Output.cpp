/*
 * Decides when the host may be heard and turns queued text and audio levels into sound, mouth
 * movement and facial cues. Floor commands set outputUntil_, the time limit that playback and cues
 * are held to, and tell the worker when permission changes. Local text is rendered one piece at a
 * time, each finished piece starting the next. silence is the common way to cut everything short,
 * and it must leave the queue, the voice and the reading flag consistent with each other.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/realtime_audio/LiveAudioRoute.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "platform/audio/Pcm.h"

namespace sollerin {
namespace {

// Lets through at most about 35 ordinary level updates a second, since 1 / 0.028 is roughly 35.7.
constexpr double levelIntervalSeconds = 0.028;

} // namespace

bool LiveFeedController::control(const QString& command)
{
    if (isOneOf(command, "stop", "roster_changed")) {
        stop(command);
        return true;
    }
    if (command == "stop_screen") {
        mark("screen_stopped");
        dropScreen();
        return true;
    }
    if (command == "withdraw_chat")
        return withdrawChat();
    // The scope also takes "privacy", but that would only silence the host while the microphone went on.
    return isOneOf(command, "mute", "interrupt", "grant", "resume") && moveFloor(command);
}

// Tells the worker to withdraw each chat source that is on before the local state is reset. If a
// message cannot be sent, the method returns false with the local state as it was.
bool LiveFeedController::withdrawChat()
{
    if (!listening() || (link_.enabled() && !sendOrStop({{"type", "withdraw_assistant"}})) ||
        (activity_.isOn() && !sendOrStop({{"type", "withdraw_activity"}})))
        return false;
    meter_->revoke();
    performance_.clearChat();
    clearFace();
    link_ = LiveAssistantLink();
    activity_ = LiveActivity();
    tick();
    return true;
}

bool LiveFeedController::moveFloor(const QString& word)
{
    if (phase_ != Phase::listening || !scope_->change(word, now()))
        return false;
    static const std::map<QString, QString> marks = {{"grant", "granted"}, {"resume", "resumed"}, {"mute", "muted"}};
    if (marks.contains(word))
        mark(marks.at(word));

    const bool allowed = outputAllowed();
    const bool workerWithholds = reason_ == "interrupted";
    // Equal values mean that the worker has to be told. Allowed while it withholds (true, true)
    // sends "resume"; not allowed while it does not (false, false) sends "interrupt". Mixed pairs
    // mean it is already in step.
    if (plan_->paid() && allowed == workerWithholds)
        send({{"type", allowed ? "resume" : "interrupt"}});
    reason_ = allowed ? "none" : "interrupted";

    if (allowed) {
        // A granted floor lasts for grantSeconds but not beyond the session: with 10 seconds left,
        // a longer grant ends after those 10.
        outputUntil_ =
            plan_->floor == LivePlan::Floor::granted ? std::min(now() + LiveScope::grantSeconds, end_) : end_;
    } else {
        silence(Floor::cleared);
        turns_.clear();
        link_.cancel();
    }
    tick();
    return true;
}

void LiveFeedController::clearFace()
{
    performance_.clearMotion();
    notify(express, std::nullopt);
}

void LiveFeedController::silence(Floor floor)
{
    clearFace();
    synth_.reset();
    // Releasing the voice means that its render never completes, so the queue and reading_ have to
    // be reset here; otherwise renderLocal would wait for good.
    warmedVoice_.reset();
    localText_.clear();
    reading_ = false;
    if (audio_)
        audio_->cut();
    mouth_ = 0;
    notify(motion, 0.0F);

    if (std::exchange(localPending_, false))
        send({{"type", "local_idle"}});
    speechActive_ = false;
    change_.disturb();
    if (floor == Floor::cleared)
        outputUntil_ = 0;
}

bool LiveFeedController::cuesEnabled() const
{
    return performingFace() && !changingHost() && !awaitingChat() && now() < outputUntil_;
}

void LiveFeedController::takeLevel(float level)
{
    const bool audible = level > audibleLevel;
    // Full silence, and the first audible level after an inaudible one, skip the interval so that
    // the mouth opens and closes on time.
    const bool urgent = level == 0 || (audible && mouth_ <= audibleLevel);
    if (!urgent && now() - levelAt_ <= levelIntervalSeconds)
        return;
    mouth_ = level;
    levelAt_ = now();

    using Kind = LivePerformance::Motion::Kind;
    const auto next = performance_.progress(
        {.now = levelAt_, .audible = audible, .enabled = cuesEnabled(), .fastCues = settings_.current().fastCues});
    // Expressions and provisional cues are passed on as they are; the remaining kinds also need a
    // held grant and a valid session.
    if (next && next->kind == Kind::expression)
        notify(express, next->name);
    else if (next && next->kind == Kind::provisional)
        notify(fallbackCue, next->name);
    else if (next && grantHolds() && valid())
        notify(performCue, next->name);
    notify(motion, level);
}

// A take that cannot be played ends the session.
bool LiveFeedController::play(const std::optional<AvatarVoice::Take>& take)
{
    if (take && take->rate == AvatarVoice::neuralRate && audio_->enqueue(sampleBytes(take->samples), outputUntil_))
        return true;
    stop("voice_failed");
    return false;
}

// Renders the next queued text unless one is already in progress, creating the voice from the
// current profile on first use.
void LiveFeedController::renderLocal()
{
    if (reading_ || localText_.isEmpty())
        return;
    if (!warmedVoice_)
        warmedVoice_ = std::make_unique<NeuralVoice>(profile_->engine(), profile_->voiceHost());
    reading_ = true;
    // Silence and a new host both release the voice, whose render then never completes.
    warmedVoice_->render(localText_.takeFirst(), std::make_shared<AvatarVoice>(),
                         [this](const std::optional<AvatarVoice::Take>& take) {
                             // Has to be cleared before renderLocal is called again, since that
                             // returns at once while reading_ is set.
                             reading_ = false;
                             if (!valid() || !maySpeak())
                                 localText_.clear();
                             else if (play(take))
                                 renderLocal();
                         });
}

} // namespace sollerin
