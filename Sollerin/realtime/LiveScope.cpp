/*
 * Decides whether a running session may speak and how long it lasts. output() joins the session's
 * time, the mute and the floor; change() moves the floor and extend() the end. Both extend() and
 * the words that give the floor need a valid session, so a closed one can't be reopened.
 */
#include "Sollerin/realtime/LiveScope.h"

#include "platform/core/Uuid.h"

namespace sollerin {

LiveScope::LiveScope(LivePlan plan, double start)
    : plan_(std::move(plan))
    , start_(start)
    , id_(newUuidText().toLower())
    , duration_(plan_.seconds)
{
}

bool LiveScope::output(double now) const
{
    // The end is exclusive: a grant at 100 allows output up to, but not at, 115.
    const bool granted = floorStart_ && now >= *floorStart_ && now < *floorStart_ + grantSeconds;
    return valid(now) && !muted_ && (plan_.floor == LivePlan::Floor::conversation || granted);
}

LiveScope::OutputFailure LiveScope::outputFailure(double now) const
{
    if (!valid(now))
        return OutputFailure::sessionExpired;
    return output(now) ? OutputFailure::failed : OutputFailure::floorEnded;
}

bool LiveScope::extend(const Json& request, double now, const std::function<bool(double)>& commit)
{
    const auto seconds = wholeNumberAt(request, "toSeconds");
    // The old duration and the revision must both match, so a repeated request fails. `commit`
    // stands last in the chain and is thus called only when all else holds.
    if (!valid(now) || !plan_.paid() || request.size() != 4 || textAt(request, "session") != id_ ||
        wholeNumberAt(request, "expectedSeconds") != duration_ || wholeNumberAt(request, "revision") != revision_ ||
        !seconds || *seconds <= duration_ || *seconds > plan_.ceiling() || !commit(start_ + *seconds))
        return false;
    duration_ = int(*seconds);
    ++revision_;
    return true;
}

bool LiveScope::change(const QString& word, double now)
{
    // Handled ahead of the time check, so that these words succeed even after the session has run
    // out.
    if (isOneOf(word, "stop", "roster_changed", "privacy")) {
        closed_ = true;
        floorStart_.reset();
        return true;
    }
    if (!valid(now))
        return false;

    if (isOneOf(word, "mute", "interrupt")) {
        // A grant that is still running can't be renewed, but muting drops it, so a new one may
        // follow at once.
        muted_ = true;
        floorStart_.reset();
    } else if (word == "grant" && plan_.floor == LivePlan::Floor::granted && !output(now)) {
        muted_ = false;
        floorStart_ = now;
    } else if (word == "resume" && plan_.floor == LivePlan::Floor::conversation && muted_) {
        muted_ = false;
    } else {
        return false;
    }
    return true;
}

} // namespace sollerin
