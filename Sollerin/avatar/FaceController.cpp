/*
 * Turns the room's state and a clock reading into the pose to draw, with at most one running cue
 * kept between calls. pose() first lets sync() compare the new context with the stored one, move
 * the blends along, drop what no longer fits and perhaps start the thinking look; only then does
 * it sample. The cue, the pose fading out after it and the stillness during speech run on separate
 * timers and meet in the result. The steps of sync() depend on their order, because context_ holds
 * the previous state until late in it.
 */
#include "Sollerin/avatar/FaceController.h"

#include "Sollerin/avatar/Easing.h"
#include "platform/core/Uuid.h"

#include <cmath>
#include <set>

namespace sollerin {
namespace {

using Rig = FaceContext::Rig;

constexpr double cooldownSeconds = 1.5;
constexpr double centeringSeconds = 0.18;
constexpr double thoughtDelaySeconds = 0.45;
constexpr double thoughtLatenessSeconds = 0.25;

// Channels that may fade out after their cue. "blink", "openHands", "pointL" and "pointR" are left
// out and so end at once; yieldPose() decides about the mouth by whether the avatar speaks.
const std::set<std::string> transferable = {"yaw",      "pitch", "roll",  "gazeX",  "gazeY", "lower", "widen",
                                            "browL",    "browR", "inner", "knit",   "cheek", "nose",  "leanIn",
                                            "leanBack", "shrug", "drop",  "breath", "still"};
const std::set<std::string>& restingMouth()
{
    // Built on first use, because mouthChannels is defined in another source file and may not be
    // initialized yet while this file's globals are.
    static const std::set<std::string> channels(FaceCue::mouthChannels.begin(), FaceCue::mouthChannels.end());
    return channels;
}

bool allowsMotion(const FaceContext& context)
{
    return context.ownerAllows && context.ownerIdle && !context.paused && !context.reduced;
}

auto visibleState(const FaceContext& context)
{
    // A tuple of references, so it must not outlive the context. A difference in one of these
    // fields raises revision_; speaking and thinking alone do not.
    return std::tie(context.ownerAllows, context.ownerIdle, context.rig, context.paused, context.connected,
                    context.reduced);
}

} // namespace

FaceController::FaceController()
    : session_(newUuidText().toLower())
{
}

FacePose FaceController::pose(const FaceContext& context, double now)
{
    // Comes before sync(), so that a NaN or infinite time cannot reach the stored start times.
    if (!std::isfinite(now))
        return {};
    sync(context, now);
    auto pose = sample(now);
    lastPoseAt_ = now;

    if (!allowsMotion(context) || !idle_)
        pose["noIdle"] = 1;
    if (const double still = stillness(now); still > 0)
        pose["still"] = std::max(pose["still"], still);
    return pose;
}

bool FaceController::active() const
{
    return current_ || thoughtDue_ || outgoing_ || centering_;
}

bool FaceController::needsSpeechRefresh() const
{
    if (active() || !context_.speaking || !context_.ownerIdle || !idle_ || !lastPoseAt_)
        return false;
    // No time is passed in, so the last drawn moment serves instead. A cooldown counts as well,
    // since it runs out by itself.
    const auto why = reason(*lastPoseAt_);
    return why == Reason::ready || why == Reason::cooldown;
}

void FaceController::sync(const FaceContext& context, double now)
{
    const bool newSession = context.pairing != context_.pairing || context.identity != context_.identity ||
                            context.granted != context_.granted;
    // From here to the assignment of context_, the member is the previous state and the parameter
    // the new one. A new session skips the transitions, so nothing of the old pose fades into it.
    if (!newSession && blendsSurvive(context, now))
        runTransitions(context, now);
    else
        clearBlends();

    if (automaticSpeech() && (!context.ownerIdle || !idle_ || (playing(Origin::speechFallback) && !context.fastCues)))
        drop();

    if (newSession)
        openSession();
    else if (visibleState(context) != visibleState(context_))
        ++revision_;

    // A new session hides the start of thinking. As context_.thinking is then already set, the
    // look waits until thinking stops and starts again.
    const bool thinkingStarted = context.thinking && !context_.thinking && !newSession;
    context_ = context;
    updateThinkingLook(thinkingStarted, now);
    expire(now);
}

bool FaceController::blendsSurvive(const FaceContext& context, double now) const
{
    const bool driven = context.connected && context.granted && context.pairing && enabled_ && idle_;
    // A slide may appear during a blend but not vanish. A clock that runs backwards also ends the
    // blends, as their weights would be meaningless.
    const bool sameStage = context.rig == context_.rig && context.rig != Rig::none &&
                           context.fastCues == context_.fastCues && (context.slide || !context_.slide);
    return driven && sameStage && allowsMotion(context) && allowsMotion(context_) && context_.connected &&
           now >= lastPoseAt_.value_or(now);
}

void FaceController::runTransitions(const FaceContext& context, double now)
{
    if (outgoing_ && now - outgoing_->start >= outgoing_->duration)
        outgoing_.reset();
    if (centering_ && now - centering_->start >= centeringSeconds)
        centering_.reset();
    // stillness() still sees the old speaking flag here, so the blend starts from the value last
    // in force. If speech stops 0.09 s into its 0.18 s rise, the way back starts from 0.5, not
    // from 1.
    if (context.speaking != context_.speaking && lastPoseAt_)
        centering_ = Centering{now, stillness(now)};

    if (current_) {
        const auto& id = current_->cue.id;
        const bool thoughtOver = playing(Origin::thinkingLook) && (context.speaking || !context.thinking);
        const bool speechOver = context_.speaking && !context.speaking && FaceCue::speakingOnly.contains(id);
        const bool listeningOver = context_.listening && !context.listening && id == "listening_hard";
        // Only copies the pose for the fade. The cue itself is dropped later in sync(), by
        // updateThinkingLook() or by expire() once supports() refuses it.
        if (thoughtOver || speechOver || listeningOver)
            yieldPose(now);
    }
    // Speech needs the mouth at once, so a fade that began in silence gives up its mouth channels.
    if (outgoing_ && context.speaking && !context_.speaking)
        std::erase_if(outgoing_->pose, [](const auto& channel) { return restingMouth().contains(channel.first); });
}

void FaceController::openSession()
{
    session_ = newUuidText().toLower();
    revision_ = 1;
    enabled_ = idle_ = thinkingGaze_ = true;
    thoughtDue_.reset();
    current_.reset();
    lastRequest_ = -std::numeric_limits<double>::infinity();
}

void FaceController::updateThinkingLook(bool thinkingStarted, double now)
{
    // The look needs reason() to be ready, not merely in cooldown, so it stays away shortly after
    // another cue.
    const bool wanted = context_.thinking && !context_.speaking && context_.ownerIdle && idle_ && thinkingGaze_ &&
                        reason(now) == Reason::ready;
    if (!wanted) {
        thoughtDue_.reset();
        if (playing(Origin::thinkingLook))
            drop();
    } else if (thinkingStarted && !current_) {
        thoughtDue_ = now + thoughtDelaySeconds;
    }

    if (!thoughtDue_ || now < *thoughtDue_)
        return;
    // The due time is used up even when the look is skipped. With thinking from 10.0 it is due at
    // 10.45: a call at 10.5 starts it, a call at 10.8 is too late and none follows for this
    // thought.
    const double lateness = now - *std::exchange(thoughtDue_, std::nullopt);
    if (!current_ && lateness < thoughtLatenessSeconds) {
        const Json look = {{"expression", "gaze_up"}, {"duration_ms", 1700}, {"intensity", 0.33}, {"easing", "soft"}};
        // Dereferenced unchecked, so these values must stay within what FaceCue::from() accepts.
        start(*FaceCue::from(look), Origin::thinkingLook, now);
    }
}

void FaceController::expire(double now)
{
    if (!current_)
        return;
    // Cooldown is allowed, because most cues cause it by their own start and would otherwise end
    // at the next call.
    const auto why = reason(now);
    const bool running = now >= current_->start && now - current_->start < current_->cue.seconds;
    if ((why != Reason::ready && why != Reason::cooldown) || !supports(current_->cue) ||
        current_->rig != context_.rig || !running)
        drop();
}

void FaceController::clearBlends()
{
    outgoing_.reset();
    centering_.reset();
    lastPoseAt_.reset();
}

void FaceController::start(const FaceCue& cue, Origin origin, double now, FacePose releasing)
{
    thoughtDue_.reset();
    current_ = Playing{cue, now, context_.rig, std::move(releasing), origin, context_.fastCues};
    // The thinking look must not set this: the resulting cooldown would make updateThinkingLook()
    // drop it on the next call.
    if (origin != Origin::thinkingLook)
        lastRequest_ = now;
    ++revision_;
}

void FaceController::drop()
{
    current_.reset();
    ++revision_;
}

FacePose FaceController::sample(double now) const
{
    FacePose pose;
    if (current_) {
        pose = current_->cue.sample(now - current_->start, {.speaking = context_.speaking,
                                                            .hands = context_.rig == Rig::vrm,
                                                            .releasing = current_->releasing,
                                                            .fast = current_->fastAttack});
    }
    if (outgoing_) {
        // Falls from 1 to 0, so the first frame shows the old value and the last one the running
        // cue's.
        const double weight = 1 - smoothStep((now - outgoing_->start) / outgoing_->duration);
        for (const auto& [channel, old] : outgoing_->pose)
            pose[channel] = std::lerp(channelOf(pose, channel), old, weight);
    }
    return pose;
}

double FaceController::stillness(double now) const
{
    const double settled = context_.speaking ? 1 : 0;
    if (!centering_)
        return settled;
    return std::lerp(centering_->from, settled, smoothStep((now - centering_->start) / centeringSeconds));
}

void FaceController::yieldPose(double now)
{
    if (!current_ || !context_.ownerAllows || !context_.ownerIdle || !idle_ || !enabled_)
        return;

    // Sampled with any earlier fade mixed in, so an interrupted blend continues from what was
    // visible.
    auto kept = sample(now);
    std::erase_if(kept, [this](const auto& channel) {
        const auto& [name, value] = channel;
        const bool carried = transferable.contains(name) || (!context_.speaking && restingMouth().contains(name));
        return !carried || std::abs(value) <= 0.000001;
    });
    if (kept.empty()) {
        outgoing_.reset();
        return;
    }
    double widestAngle = 0;
    for (const auto* angle : {"yaw", "pitch", "roll"})
        widestAngle = std::max(widestAngle, std::abs(channelOf(kept, angle)));
    // Larger head angles, in radians, get more time: 0.16 gives 0.24 s, while 0.1 is raised to the
    // minimum of 0.18 s.
    outgoing_ = Outgoing{now, std::clamp(1.5 * widestAngle, 0.18, 0.3), std::move(kept)};
}

FaceController::Reason FaceController::reason(double now) const
{
    // The first obstacle found is the answer, so cooldown is reported only when nothing else
    // stands in the way.
    if (!context_.connected || !context_.pairing)
        return Reason::disconnected;
    if (!context_.granted)
        return Reason::noHandover;
    if (context_.paused)
        return Reason::paused;
    if (!context_.ownerAllows || !enabled_)
        return Reason::disabled;
    if (context_.reduced)
        return Reason::reducedMotion;
    if (context_.rig == Rig::none)
        return Reason::unavailable;
    return now - lastRequest_ < cooldownSeconds ? Reason::cooldown : Reason::ready;
}

bool FaceController::supports(const FaceCue& cue) const
{
    if (FaceCue::arms.contains(cue.id) && context_.rig != Rig::vrm)
        return false;
    if (FaceCue::needsSlide.contains(cue.id) && !context_.slide)
        return false;
    if (cue.id == "listening_hard" && !context_.listening)
        return false;
    // Speech rules out the cues that are purely of the mouth, silence those that make sense only
    // while talking.
    return !(context_.speaking ? FaceCue::mouths : FaceCue::speakingOnly).contains(cue.id);
}

} // namespace sollerin
