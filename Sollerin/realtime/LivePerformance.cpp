/*
 * Keeps two separate courses, the state of a relayed question and the motion of the face, as
 * states with end times. It has no timer: the caller passes the time, and expiry shows when it is
 * next compared. `queue` and `request` store cues, and `progress` follows the speech and returns
 * at most one motion per call. `badge` looks only at the question and at the last interruption.
 */
#include "Sollerin/realtime/LivePerformance.h"

#include "platform/core/Words.h"

#include <cmath>
#include <utility>

namespace sollerin {
namespace {

constexpr double offerSeconds = 43;
constexpr double contactBadgeSeconds = 0.9;
constexpr double returningSeconds = 12;
constexpr double answeredBadgeSeconds = 2.6;
constexpr double unavailableBadgeSeconds = 2.5;
constexpr double bargeInBadgeSeconds = 1.6;

constexpr double fastCueSeconds = 0.9;
constexpr double slowCueSeconds = 1.6;
// A silence up to this length still belongs to the same stretch of speech.
constexpr double stretchGapSeconds = 0.42;
constexpr double motionSpacingSeconds = 2.7;
constexpr double fastAccentSeconds = 0.08;
constexpr double slowAccentSeconds = 0.32;

} // namespace

void LivePerformance::offered(double now)
{
    clearMotion();
    chat_ = Chat::offered;
    chatUntil_ = now + offerSeconds;
    contactUntil_ = now + contactBadgeSeconds;
}

void LivePerformance::advance(Chat from, Chat to, double now, double life)
{
    // A step that comes late or out of order is ignored, so it cannot bring back an expired badge.
    if (chat_ != from || now >= chatUntil_)
        return;
    chat_ = to;
    chatUntil_ = now + life;
}

void LivePerformance::read(double now)
{
    // Passes the time that is left, so reading does not extend the offer: offered at 100 and read
    // at 110, it still ends at 143.
    advance(Chat::offered, Chat::read, now, chatUntil_ - now);
}

void LivePerformance::returning(double now)
{
    advance(Chat::read, Chat::returning, now, returningSeconds);
}

void LivePerformance::acknowledged(double now)
{
    advance(Chat::returning, Chat::answered, now, answeredBadgeSeconds);
}

void LivePerformance::unavailable(double now)
{
    // Unlike the steps through `advance`, this one applies in whatever state the question is.
    chat_ = Chat::unavailable;
    chatUntil_ = now + unavailableBadgeSeconds;
}

void LivePerformance::clearChat()
{
    chat_ = Chat::none;
    chatUntil_ = contactUntil_ = 0;
}

void LivePerformance::interrupted(double now)
{
    // `nextMotion_` stays, so the spacing between motions also holds across an interruption.
    clearMotion();
    interruptedUntil_ = now + bargeInBadgeSeconds;
}

void LivePerformance::restart()
{
    // Everything else returns to its default, so the new host's first automatic motion is a smile
    // again.
    const double lastVoiced = lastVoiced_;
    *this = {};
    lastVoiced_ = lastVoiced;
}

void LivePerformance::queue(const Json& event, double now)
{
    const auto cue = textAt(event, "cue");
    // An event with extra fields or an unknown cue is ignored and leaves the earlier cue in place.
    if (std::isfinite(now) && event.size() == 2 && textAt(event, "type") == "expression" &&
        isOneOf(cue, "polite_smile", "genuine_smile", "grateful", "inviting", "considering", "apologetic", "intrigued",
                "wonder", "empathy", "focus"))
        motion_.queued = {*cue, now};
}

bool LivePerformance::request(const QString& name, double now, bool audible)
{
    // A new request cancels the one that is waiting, even when it is itself refused.
    motion_.requested.reset();
    if (!std::isfinite(now))
        return false;
    if (!isOneOf(name, "head_bob", "thinking_aloud"))
        return true;
    motion_.queued.reset();
    if (audible)
        spendMotion(now);
    else
        motion_.requested = {name, now};
    return audible;
}

// Drops both waiting cues and the provisional window, but keeps the start of the stretch and marks
// it as served.
void LivePerformance::spendMotion(double now)
{
    firstReply_ = false;
    nextMotion_ = now + motionSpacingSeconds;
    motion_ = {.started = motion_.started, .accent = true};
}

void LivePerformance::followVoice(const Moment& moment)
{
    const double now = moment.now;
    const auto keepFor = [now](std::optional<Cue>& cue, double life) {
        // A cue dated in the future is dropped too.
        if (cue && !(cue->at <= now && now < cue->at + life))
            cue.reset();
    };
    keepFor(motion_.requested, fastCueSeconds);
    keepFor(motion_.queued, moment.fastCues ? fastCueSeconds : slowCueSeconds);

    // With the last voice at 10.0, speech at 10.3 continues the stretch, while at 10.5 a new one
    // begins and may have its own motion.
    if (motion_.started && now - lastVoiced_ > stretchGapSeconds) {
        // A cue that came during the stretch was meant for it.
        if (motion_.queued && motion_.queued->at <= lastVoiced_)
            motion_.queued.reset();
        motion_ = {.queued = motion_.queued, .requested = motion_.requested};
    }
    if (!moment.audible)
        return;
    if (!motion_.started) {
        motion_.started = now;
        motion_.accent = false;
    }
    lastVoiced_ = now;
}

std::optional<LivePerformance::Motion> LivePerformance::progress(const Moment& moment)
{
    const double now = moment.now;
    if (!moment.enabled || !std::isfinite(now)) {
        clearMotion();
        return std::nullopt;
    }
    followVoice(moment);
    if (!moment.audible)
        return std::nullopt;

    // Takes the motion by value, because `spendMotion` clears the cue from which it was made.
    const auto play = [&](Motion motion) {
        spendMotion(now);
        if (motion.kind == Motion::Kind::provisional)
            motion_.provisionalUntil = now + fastCueSeconds;
        return motion;
    };
    // A requested motion ignores the spacing.
    if (motion_.requested)
        return play({Motion::Kind::requested, motion_.requested->id});
    // A provisional motion at 10.0 blocks others until 12.7, but with fast cues an expression may
    // replace it before 10.9.
    if (motion_.queued && (now >= nextMotion_ || (moment.fastCues && now < motion_.provisionalUntil)))
        return play({Motion::Kind::expression, motion_.queued->id});
    // The automatic motion comes at most once in a stretch, and its short delay leaves a cue time
    // to arrive first.
    if (motion_.accent || now < nextMotion_ ||
        now - *motion_.started < (moment.fastCues ? fastAccentSeconds : slowAccentSeconds))
        return std::nullopt;
    return play({moment.fastCues ? Motion::Kind::provisional : Motion::Kind::expression,
                 firstReply_ ? "polite_smile" : "head_bob"});
}

std::optional<QString> LivePerformance::badge(double now, bool connected, bool speaking) const
{
    if (!std::isfinite(now))
        return std::nullopt;
    if (now < interruptedUntil_ && !speaking)
        return "bargedIn";
    if (!connected || now >= chatUntil_ || chat_ == Chat::none)
        return std::nullopt;

    constexpr auto badges = words<Chat>({{Chat::offered, "contactingChat"},
                                         {Chat::read, "waitingForChat"},
                                         {Chat::returning, "preparing"},
                                         {Chat::answered, "chatAnswered"},
                                         {Chat::unavailable, "chatUnavailable"}});
    // A question that is read at once still shows as being contacted until the first 0.9 seconds
    // are over.
    return badges.word(chat_ == Chat::read && now < contactUntil_ ? Chat::offered : chat_);
}

} // namespace sollerin
