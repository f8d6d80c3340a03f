#pragma once

#include "Sollerin/avatar/FaceContext.h"
#include "Sollerin/avatar/FaceCue.h"

#include <limits>

namespace sollerin {

// Owns the one cue that the avatar plays: who may ask for it, when it ends, and the blends around it. Every call brings
// the room's state and the uptime. Main thread.
class FaceController {
public:
    FaceController();

    // What the renderers draw now.
    FacePose pose(const FaceContext& context, double now);
    bool active() const;
    // Nothing moves yet, but the avatar speaks and a cue may start at any moment.
    bool needsSpeechRefresh() const;

    // "face_status", "face_express" and "face_configure".
    Json dispatch(const QString& action, const Json& params, const FaceContext& context, double now);
    // A small expression along with speech; none ends it. A fallback gives way to a real cue early on.
    bool accompany(const std::optional<QString>& cue, const FaceContext& context, double now, bool fallback = false);
    bool requestFromVoice(const QString& cue, const FaceContext& context, double now);

private:
    enum class Reason { ready, cooldown, disconnected, noHandover, paused, reducedMotion, unavailable, disabled };
    enum class Origin { request, thinkingLook, speech, speechFallback };

    struct Playing {
        FaceCue cue;
        double start;
        FaceContext::Rig rig;
        FacePose releasing;
        Origin origin;
        bool fastAttack;
    };
    struct Outgoing {
        double start;
        double duration;
        FacePose pose;
    };
    struct Centering {
        double start;
        double from;
    };

    void sync(const FaceContext& context, double now);
    bool blendsSurvive(const FaceContext& context, double now) const;
    void runTransitions(const FaceContext& context, double now);
    void openSession();
    void updateThinkingLook(bool thinkingStarted, double now);
    void expire(double now);
    void clearBlends();
    void start(const FaceCue& cue, Origin origin, double now, FacePose releasing = {});
    void drop();

    FacePose sample(double now) const;
    double stillness(double now) const;
    void yieldPose(double now);
    Reason reason(double now) const;
    bool supports(const FaceCue& cue) const;
    bool playing(Origin origin) const { return current_ && current_->origin == origin; }
    bool automaticSpeech() const { return playing(Origin::speech) || playing(Origin::speechFallback); }
    bool canTakeOver(double now) const;
    // The reason as a request meets it: a fallback that can be taken over does not cause a cooldown.
    Reason requestReason(double now) const;

    Json status(const Json& params, double now) const;
    Json express(const Json& request, double now);
    Json configure(const Json& request, double now);

    QString session_;
    std::int64_t revision_ = 1;
    bool enabled_ = true;
    bool idle_ = true;
    bool thinkingGaze_ = true;
    std::optional<double> thoughtDue_;
    std::optional<Outgoing> outgoing_;
    std::optional<Centering> centering_;
    std::optional<double> lastPoseAt_;
    double lastRequest_ = -std::numeric_limits<double>::infinity();
    std::optional<Playing> current_;
    FaceContext context_;
};

} // namespace sollerin
