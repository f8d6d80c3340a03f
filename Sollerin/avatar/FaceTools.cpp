/*
 * Answers status, expression and configuration commands for the avatar's face and starts the cues
 * that accompany speech. The three entry points, dispatch, accompany and requestFromVoice, turn
 * away a time that is not finite and call sync before they read the stored state. Both dispatch
 * and requestFromVoice reach express, which checks a cue, yields the present pose and starts the
 * new one. The shared current_ holds the playing cue, and its origin decides what may replace or
 * clear it.
 */
#include "Sollerin/avatar/FaceController.h"

#include "Sollerin/common/Reply.h"

#include <cmath>

namespace sollerin {
namespace {

constexpr double takeoverSeconds = 0.9;
// This is 2^53 − 1. Up to here a double holds each integer exactly, so comparing a revision as a
// double cannot confuse two neighbours.
constexpr double maxRevision = 9007199254740991;

} // namespace

Json FaceController::dispatch(const QString& action, const Json& params, const FaceContext& context, double now)
{
    if (!std::isfinite(now))
        return refuse(Refusal::invalid);
    sync(context, now);

    if (action == "face_status") {
        // Parameters other than the single includeThinking flag set to true are refused, even on
        // this read-only path.
        const bool valid = params.empty() || params == Json{{"includeThinking", true}};
        return valid ? status(params, now) : refuse(Refusal::invalid);
    }
    if (action != "face_express" && action != "face_configure")
        return refuse(Refusal::invalid);
    // Status is answered above this check, so it needs neither a grant nor a pairing.
    if (!context.granted || !context.pairing)
        return refuse(Refusal::denied);

    const auto session = textAt(params, "session");
    const auto revision = session ? FaceCue::numeric(params.value("revision", Json()), 1, maxRevision) : std::nullopt;
    if (!revision || *revision != std::trunc(*revision))
        return refuse(Refusal::invalid);
    // The caller must name the session and revision as they stand after sync. Since configure
    // raises the revision, a command prepared before that change is refused as stale.
    if (*session != session_ || *revision != double(revision_))
        return refuse(Refusal::stale);

    // The two keys have done their work, and configure would refuse them as unknown.
    Json request = params;
    request.erase("session");
    request.erase("revision");
    return action == "face_express" ? express(request, now) : configure(request, now);
}

Json FaceController::express(const Json& request, double now)
{
    const auto cue = FaceCue::from(request);
    if (!cue)
        return refuse(Refusal::invalid);
    // A cooldown is reported as busy, since waiting can cure it; the other reasons are reported as
    // denied.
    if (const auto why = requestReason(now); why != Reason::ready)
        return refuse(why == Reason::cooldown ? Refusal::busy : Refusal::denied);
    if (!supports(*cue))
        return refuse(Refusal::unavailable);

    // Returning to the camera samples the face before yieldPose and hands that pose to start. The
    // returning channels are then erased from the outgoing pose rather than set to zero, because a
    // blend treats an absent channel as not driven.
    const bool returning = cue->id == "return_to_camera";
    auto releasing = returning ? sample(now) : FacePose();
    yieldPose(now);
    if (returning && outgoing_) {
        for (const auto& channel : FaceCue::returnChannels)
            outgoing_->pose.erase(channel);
    }
    start(*cue, Origin::request, now, std::move(releasing));
    return status(request, now);
}

Json FaceController::configure(const Json& request, double now)
{
    // The flags are proved boolean before one is read as such. "clear" may be true or absent;
    // false is refused.
    const bool allFlags = std::ranges::all_of(request, [](const Json& value) { return value.is_boolean(); });
    if (!hasOnlyKeys(request, {"enabled", "idle", "clear", "thinkingGaze"}) || !allFlags ||
        !request.value("clear", true))
        return refuse(Refusal::invalid);

    // Only switching something on needs permission, so {"enabled": false} passes even while
    // paused. Idle motion and the thinking gaze also need ownerIdle.
    const bool startsMotion = request.value("idle", false) || request.value("thinkingGaze", false);
    const bool mayEnable = context_.ownerAllows && context_.connected && !context_.paused && !context_.reduced;
    if (((startsMotion || request.value("enabled", false)) && !mayEnable) || (startsMotion && !context_.ownerIdle))
        return refuse(Refusal::denied);

    enabled_ = request.value("enabled", enabled_);
    idle_ = request.value("idle", idle_);
    thinkingGaze_ = request.value("thinkingGaze", thinkingGaze_);

    const bool clear = request.contains("clear");
    // This tests the resulting state, not the change. With {"idle": false} the blends go but a
    // requested cue plays on, whereas disabling or clearing also ends that cue.
    if (!enabled_ || !thinkingGaze_ || !idle_ || clear) {
        thoughtDue_.reset();
        clearBlends();
        if (playing(Origin::thinkingLook) || !enabled_ || clear)
            current_.reset();
    }
    ++revision_;
    return status(request, now);
}

bool FaceController::accompany(const std::optional<QString>& name, const FaceContext& context, double now,
                               bool fallback)
{
    if (!std::isfinite(now))
        return false;
    sync(context, now);

    // No name means the accompaniment is over: automatic speech is dropped, and blends are cleared
    // only if no cue remains.
    if (!name) {
        if (automaticSpeech())
            drop();
        if (!current_)
            clearBlends();
        return false;
    }

    // A fallback never displaces a playing cue. A proper speech cue may displace a fallback that
    // has just begun.
    const bool takeover = !fallback && canTakeOver(now);
    if (!context.speaking || !context.ownerIdle || !idle_ || (current_ && !takeover) ||
        requestReason(now) != Reason::ready)
        return false;
    const auto cue = FaceCue::from(
        {{"expression", *name}, {"duration_ms", 1900}, {"intensity", fallback ? 0.16 : 0.32}, {"easing", "soft"}});
    if (!cue || !supports(*cue))
        return false;

    yieldPose(now);
    start(*cue, fallback ? Origin::speechFallback : Origin::speech, now);
    return true;
}

bool FaceController::requestFromVoice(const QString& name, const FaceContext& context, double now)
{
    if (!std::isfinite(now) || !FaceCue::ids.contains(name) || FaceCue::arms.contains(name) ||
        FaceCue::needsSlide.contains(name))
        return false;
    sync(context, now);
    if (!context.ownerIdle || !idle_ || playing(Origin::request))
        return false;

    // A spoken name carries no amount, point or side, so fixed ones are filled in for the cues
    // below.
    Json request = {{"expression", name}, {"easing", "soft"}, {"intensity", 0.5}};
    if (name == "yaw" || name == "pitch" || name == "roll")
        request["degrees"] = 12;
    else if (name == "gaze_to")
        request.update({{"x", 0.62}, {"y", 0.18}});
    else if (name == "gaze_away")
        request["side"] = "right";

    if (!succeeded(express(request, now)))
        return false;
    // express marked the cue as a request. Left so, it would make the check above turn away the
    // next voice cue while this one plays.
    current_->origin = Origin::speech;
    return true;
}

bool FaceController::canTakeOver(double now) const
{
    // A fallback begun at 10.0 s can be replaced at 10.6 s but not at 11.0 s. A time before the
    // start does not count.
    return context_.fastCues && playing(Origin::speechFallback) && now >= current_->start &&
           now - current_->start <= takeoverSeconds;
}

FaceController::Reason FaceController::requestReason(double now) const
{
    const auto why = reason(now);
    return why == Reason::cooldown && canTakeOver(now) ? Reason::ready : why;
}

Json FaceController::status(const Json& params, double now) const
{
    static constexpr auto reasonWords = words<Reason>({{Reason::ready, "ready"},
                                                       {Reason::cooldown, "cooldown"},
                                                       {Reason::disconnected, "disconnected"},
                                                       {Reason::noHandover, "noHandover"},
                                                       {Reason::paused, "paused"},
                                                       {Reason::reducedMotion, "reducedMotion"},
                                                       {Reason::unavailable, "unavailable"},
                                                       {Reason::disabled, "disabled"}});

    const auto why = requestReason(now);
    // Rounding up keeps a cue with a fraction of a millisecond left from reading 0. A 2 s cue that
    // is 0.75 s old gives 1250.
    const double remaining = current_ ? std::ceil((current_->cue.seconds - (now - current_->start)) * 1000) : 0;
    Json reply = {
        {"ok", true},
        {"session", session_},
        {"revision", revision_},
        {"enabled", enabled_},
        {"idle", idle_ && context_.ownerIdle},
        {"ownerAllows", context_.ownerAllows},
        {"canApply", why == Reason::ready},
        {"rig", rigWords.word(context_.rig)},
        {"reason", reasonWords.word(why)},
        {"active", current_ ? current_->cue.id : "none"},
        {"remainingMs", int(std::clamp(remaining, 0.0, 4000.0))},
    };
    if (params.contains("includeThinking") || params.contains("thinkingGaze"))
        reply["thinkingGaze"] = thinkingGaze_;
    return reply;
}

} // namespace sollerin
