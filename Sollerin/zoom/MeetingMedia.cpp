/*
 * Keeps the latest evidence about the meeting together with two times: when its reading began and
 * when its result was stored. refresh starts a reading, keep stores the outcome, and evidence
 * hands it out until it is too old, after which it gives an unknown snapshot with a reason. The
 * speech decision, the notice and the status reply are all derived from evidence, so they age with
 * it.
 */
#include "Sollerin/zoom/MeetingMedia.h"

#include "platform/core/Defaults.h"

namespace sollerin {
namespace {

constexpr auto styleKey = "mediaNotice.style.v1";
constexpr double refreshIntervalSeconds = 2;
constexpr double answerLimitSeconds = 1.5;
// Slightly longer than the answer limit: an answer after 1.5 seconds is already refused, and from
// 1.6 seconds a new reading may replace one that never answered.
constexpr double pendingLimitSeconds = 1.6;
constexpr double evidenceLifeSeconds = 4;

} // namespace

MeetingMedia::MeetingMedia(Defaults& defaults, std::function<double()> clock, ZoomMeetingEvidence reader)
    : defaults_(defaults)
    , clock_(std::move(clock))
    , reader_(std::move(reader))
    , style_(defaults.text(styleKey) == "compact" ? "compact" : "full")
{
}

bool MeetingMedia::isYoungerThan(const std::optional<double>& moment, double seconds) const
{
    const double now = clock_();
    // A moment later than the clock's present does not count as young, and the limit itself is
    // excluded: evidence exactly 4 seconds old has expired.
    return moment && *moment <= now && now - *moment < seconds;
}

bool MeetingMedia::pending() const
{
    return outstanding_ && isYoungerThan(startedAt_, pendingLimitSeconds);
}

bool MeetingMedia::hasResult() const
{
    return isYoungerThan(observedAt_, evidenceLifeSeconds);
}

MeetingMedia::Snapshot MeetingMedia::evidence() const
{
    // The previous sample stays valid while a newer reading runs; "checking" appears once there is
    // no fresh sample.
    if (hasResult())
        return sample_;
    return Snapshot::unknown(pending() ? "checking" : observedAt_ ? "expired" : "unavailable");
}

void MeetingMedia::reset()
{
    // Must go with the reset of startedAt_, which the callback of a running reading dereferences.
    reading_.revoke();
    outstanding_ = false;
    observedAt_.reset();
    startedAt_.reset();
    sample_ = Snapshot::unknown("unavailable");
}

void MeetingMedia::refresh(const std::optional<Route>& route, Refresh when,
                           std::function<void(const Snapshot&)> changed)
{
    // A forced refresh skips the two-second spacing, but not a reading that is still pending.
    if (pending() || (when == Refresh::whenDue && isYoungerThan(startedAt_, refreshIntervalSeconds)))
        return;
    reading_.revoke();
    outstanding_ = true;
    startedAt_ = clock_();
    // A missing route is stored like an answer, so it too lasts 4 seconds and counts for the
    // spacing.
    if (!route)
        return keep(Snapshot::unknown("route"), changed);

    reader_.read(route->routes, route->peer,
                 reading_.guard([this, changed = std::move(changed)](const Snapshot& answer) {
                     // startedAt_ still belongs to this reading, because a later refresh revokes
                     // this callback before setting it. An answer after 1.2 seconds is kept, one
                     // after 1.55 becomes "expired".
                     const double age = clock_() - *startedAt_;
                     keep(age >= 0 && age <= answerLimitSeconds ? answer : Snapshot::unknown("expired"), changed);
                 }));
}

void MeetingMedia::keep(const Snapshot& snapshot, const std::function<void(const Snapshot&)>& changed)
{
    // The state is complete before the callback runs, so the callback can already read the new
    // evidence.
    outstanding_ = false;
    sample_ = snapshot;
    observedAt_ = clock_();
    notify(changed, snapshot);
}

MeetingMedia::Decision MeetingMedia::decision(const Speech& speech) const
{
    const auto mic = evidence().mic;
    if (!speech.expectsSpeech || mic == "open")
        return Decision::allow;
    // At the start, missing evidence or a muted microphone means waiting. With fresh evidence but
    // an unknown microphone, speech may begin unless it must be verified.
    if (speech.initial)
        return !hasResult() || speech.verify || mic == "muted" ? Decision::wait : Decision::allow;
    return speech.verify ? Decision::stop : Decision::allow;
}

QString MeetingMedia::notice(const Media& media) const
{
    if (evidence().recording == "on")
        return media.live ? "recordingAndLive" : "recording";
    return media.live ? "liveAudio" : media.local ? "localAudio" : "none";
}

Reply MeetingMedia::dispatch(const Json& params, const Media& media, const std::function<void()>& check)
{
    const auto action = textAt(params, "action");
    if (isOneOf(action, "status", "refresh") && params.size() == 1) {
        if (action == "refresh")
            check();
        return status(media);
    }

    const auto style = textAt(params, "style");
    const auto revision = numberAt(params, "revision");
    if (action != "configure" || params.size() != 3 || !isOneOf(style, "compact", "full") || !revision)
        return refuse(Refusal::invalid);
    // Of two callers that both hold revision 1, the first moves it to 2 and the second is refused
    // as stale.
    if (*revision != double(revision_))
        return refuse(Refusal::stale);

    style_ = *style;
    ++revision_;
    defaults_.set(styleKey, style_);
    return status(media);
}

Reply MeetingMedia::status(const Media& media) const
{
    const auto known = evidence();
    return succeed({{"style", style_},
                    {"revision", revision_},
                    {"notice", notice(media)},
                    {"mic", known.mic},
                    {"recording", known.recording},
                    {"reason", known.reason},
                    {"participants", known.participants.value_or(0)},
                    {"providerConnected", media.live},
                    {"avatar", media.avatar}});
}

} // namespace sollerin
