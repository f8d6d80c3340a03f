/*
 * Keeps a bounded queue of recent session events and hands them out oldest first. Events and
 * captions pass their own filters and meet in `append`, which stamps, numbers and stores them;
 * `take` removes them in pages. Rows leave unread by age or by overflow, and each way has its own
 * counter. Times come from the caller and must share the clock of `start_`.
 */
#include "Sollerin/realtime/LiveActivity.h"

#include "Sollerin/realtime/LiveAssistantLink.h"

#include <set>

namespace sollerin {
namespace {

// Three full pages of `rowsPerPage`.
constexpr std::size_t mostRows = 48;
constexpr std::size_t rowsPerPage = 16;
constexpr double rowLifeSeconds = 45;
constexpr qsizetype maxCaptionUtf16Units = 400;

} // namespace

// A fixed list of accepted words. "caption" is not among them, so `add` cannot create a caption
// row that skips the checks in `addCaption`.
bool LiveActivity::isKind(const QString& kind)
{
    static const std::set<QString> kinds = {"connected",
                                            "user_speaking",
                                            "assistant_speaking",
                                            "delegating",
                                            "interrupted",
                                            "question",
                                            "answered",
                                            "declined",
                                            "extended",
                                            "muted",
                                            "resumed",
                                            "granted",
                                            "screen_read",
                                            "screen_stopped",
                                            "assistant_withdrawn",
                                            "stage",
                                            "face",
                                            "gpu",
                                            "provider_audio",
                                            "assistant_quiet",
                                            "delegation_requested",
                                            "delegation_blocked",
                                            "delegation_delivered",
                                            "delegation_declined",
                                            "delegation_completed",
                                            "profile_queued",
                                            "profile_applied",
                                            "profile_failed",
                                            "output_consumed"};
    return kinds.contains(kind);
}

void LiveActivity::add(const QString& kind, double now)
{
    if (isKind(kind))
        append({{"kind", kind}}, now);
}

void LiveActivity::addCaption(const std::optional<QString>& speaker, const std::optional<QString>& text, double now)
{
    // Captions need the captions mode, not just a feed that is on. The text travels as
    // `untrustedText`, which marks it as something said in the session.
    if (mode_ == Mode::captions && isOneOf(speaker, "user", "assistant") && text &&
        LiveAssistantLink::safeLine(*text, maxCaptionUtf16Units))
        append({{"kind", "caption"}, {"speaker", *speaker}, {"untrustedText", *text}}, now);
}

void LiveActivity::append(Json row, double now)
{
    // Written as a negated range so that a NaN time is refused too, since every comparison with
    // NaN is false.
    if (!isOn() || !(now >= start_ && now - start_ <= LivePlan::longestSeconds))
        return;
    // Expiring first frees room, so a row that is already too old counts as expired and not as
    // overflow.
    expire(now);
    if (items_.size() == mostRows) {
        items_.pop_front();
        ++overflowCount_;
    }
    // Whole seconds since the start, cut off and not rounded: a start of 100 and a time of 107.9
    // give 7. The sequence goes on counting when rows are dropped, so a reader can notice a gap.
    row["second"] = int(now - start_);
    row["sequence"] = ++sequence_;
    items_.push_back({now, std::move(row)});
}

void LiveActivity::expire(double now)
{
    // A row stamped 100 is still there at 144.9 and gone at 145.
    expiredCount_ += int(std::erase_if(items_, [now](const Item& item) { return now - item.stamp >= rowLifeSeconds; }));
}

Reply LiveActivity::take(const QString& action, double now)
{
    expire(now);
    // Replacing the whole object also clears the rows, the counters and the sequence, so this
    // reply already reports the feed as off with nothing dropped.
    if (action == "withdraw")
        *this = LiveActivity(Mode::off, start_);

    Json events = Json::array();
    // With 40 rows queued, successive "next" calls return 16, 16 and 8. Rows are moved out, so
    // each is delivered once.
    while (action == "next" && !items_.empty() && events.size() < rowsPerPage) {
        events.push_back(std::move(items_.front().row));
        items_.pop_front();
    }
    // `waiting` tells an empty page of a running feed from one that is off. `dropped` is the
    // running total, not the loss since the last page.
    return succeed({{"mode", LivePlan::activityWords.word(mode_)},
                    {"waiting", action == "next" && events.empty() && isOn()},
                    {"events", events},
                    {"dropped", expiredCount_ + overflowCount_}});
}

} // namespace sollerin
