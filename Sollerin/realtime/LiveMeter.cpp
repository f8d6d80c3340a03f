/*
 * Collects numeric samples of one session in a bounded queue and hands them out in pages. `count`
 * and `sample` update the latest numbers, and an accepted sample also stores them as a row with
 * the next cursor. A final reading closes the meter, and from then on `closeReceipt` can record
 * how the provider's session ended. `revoke` drops the numbers for good but lets the closing facts
 * through. `read` changes nothing, so a caller may repeat a page.
 */
#include "Sollerin/realtime/LiveMeter.h"

#include "Sollerin/audio/DeviceLoss.h"

#include <cmath>
#include <set>
#include <span>

namespace sollerin {
namespace {

// A number's key and its inclusive range. Without explicit bounds it must be from 0 up to the
// largest 32-bit integer.
struct Statistic {
    const char* key;
    int lowest = 0;
    int highest = std::numeric_limits<std::int32_t>::max();
};

constexpr Statistic playbackStatistics[] = {
    {"queuedFrames"}, {"consumedFrames"}, {"voicedFrames"}, {"cutCount"}, {"gapCount"}};
// "capacity" has equal bounds, so a reading with another capacity is dropped whole.
constexpr Statistic timingStatistics[] = {
    {"samples", 0, 256},
    {"capacity", 256, 256},
    {"minimumMarginMS", -10'000, 150},
    {"deadlineMisses"},
    {"scheduleP50MS", 0, 10'000},
    {"scheduleP95MS", 0, 10'000},
    {"scheduleMaxMS", 0, 10'000},
    {"verificationP50MS", 0, 10'000},
    {"verificationP95MS", 0, 10'000},
    {"verificationMaxMS", 0, 10'000},
};

// A reason outside this list is recorded as "other", so arbitrary text does not get into the
// report.
const std::set<QString> closeReasons = {"stop",
                                        "roster_changed",
                                        "changed",
                                        "owner_lost",
                                        "route_lost",
                                        "stream_lost",
                                        "output_failed",
                                        "input_failed",
                                        "start_timeout",
                                        "expired",
                                        "network",
                                        "connection_lost",
                                        "remote_hangup",
                                        "closed",
                                        "limit",
                                        "worker_lost",
                                        "worker_unavailable",
                                        "privacy",
                                        "inactive",
                                        "protocol",
                                        "provider",
                                        "zoom_mic_muted",
                                        "zoom_mic_unknown",
                                        "close_unconfirmed",
                                        "voice_failed",
                                        "route_changed",
                                        "backpressure"};

// Exactly the listed statistics, or none of them.
Json clean(const Json& values, std::span<const Statistic> statistics)
{
    Json kept = Json::object();
    for (const auto& statistic : statistics) {
        const auto number = wholeNumberAt(values, statistic.key);
        // One bad number discards the set: 257 "samples" empties the timing, even if the other
        // nine values fit. Keys that are not listed are not copied.
        if (!number || *number < statistic.lowest || *number > statistic.highest)
            return Json::object();
        kept[statistic.key] = *number;
    }
    return kept;
}

Json cleanPlayback(const Json& values)
{
    const Json kept = clean(values, playbackStatistics);
    const auto quiet = boolAt(values, "quiet");
    // An empty `kept` means that the numbers were refused, so "quiet" is not reported alone.
    return quiet && !kept.empty() ? merged(kept, {{"quiet", *quiet}}) : Json::object();
}

} // namespace

Json LiveMeter::Numbers::fields() const
{
    return {
        {"counts", counts}, {"expired", expired}, {"overflow", overflow}, {"playback", playback}, {"timing", timing}};
}

LiveMeter::LiveMeter(QString id, double now, const LiveTuning& settings)
    : id_(std::move(id))
    , interval_(settings.sampleSeconds)
    , capacity_(settings.sampleCapacity)
    , start_(now)
{
}

// The counts are running totals. They show in `read` at once and in the rows from the next sample
// on.
void LiveMeter::count(const QString& kind)
{
    if (!closed_ && !privacy_ && LiveActivity::isKind(kind))
        latest_.counts[kind.toStdString()] = latest_.counts.value(kind.toStdString(), 0) + 1;
}

void LiveMeter::sample(double now, const LiveActivity& activity, const Reading& reading)
{
    if (closed_ || !std::isfinite(now) || now < start_)
        return;
    // Capped before the conversion, so that a huge time cannot overflow the int. Fractions are cut
    // off: with an interval of 5 and a sample at 5, one at 9.9 counts as 9 and is skipped, and one
    // at 10 is taken.
    const int elapsed = int(std::min<double>(now - start_, LivePlan::longestSeconds));
    if (!reading.final && previous_ && elapsed - *previous_ < interval_)
        return;
    // The time and the close are recorded before the privacy check, so both still advance after
    // `revoke`.
    previous_ = elapsed;

    if (reading.final) {
        closed_ = true;
        closeReason_ = closeReasons.contains(*reading.final) ? *reading.final : "other";
        if (reading.device)
            routeLoss_ = rawValue(*reading.device);
    }
    if (privacy_)
        return;

    latest_.expired = activity.expiredCount();
    latest_.overflow = activity.overflowCount();
    latest_.playback = cleanPlayback(reading.playback);
    latest_.timing = clean(reading.timing, timingStatistics);
    rows_.push_back(merged(latest_.fields(), {{"cursor", ++sequence_}, {"elapsed", elapsed}}));
    if (rows_.size() > capacity_)
        rows_.pop_front();
}

void LiveMeter::closeReceipt(ProviderClose state, std::optional<double> seconds)
{
    using enum ProviderClose;
    // Once closed, the session can no longer be reported as active.
    if (!closed_ || !isOneOf(delivery_, none, closing) || state == active)
        return;
    if (state == confirmed) {
        // Written as a negation so that a missing or NaN duration is refused as well. The state
        // then stays as it was, and a later receipt can still count.
        if (!(seconds >= 0 && seconds <= 86'400))
            return;
        usage_ = seconds;
    }
    delivery_ = state;
}

void LiveMeter::revoke()
{
    // `sequence_` is kept, so cursors do not start again and a reader sees the erased samples as
    // lost.
    latest_ = {};
    rows_.clear();
    privacy_ = true;
}

Reply LiveMeter::read(const Json& request) const
{
    if (!hasOnlyKeys(request, {"session", "after", "limit"}))
        return refuse(Refusal::invalid);
    const bool namesSession = hasKey(request, "session");
    if (namesSession && textAt(request, "session") != id_)
        return refuse(Refusal::stale);
    const auto after = asWholeNumber(request.value("after", Json(0)));
    const auto limit = asWholeNumber(request.value("limit", Json(6)));
    // A cursor other than 0 belongs to one session, so the request must name it. A cursor beyond
    // the newest sample is invalid.
    if (!after || !limit || *after < 0 || *after > sequence_ || (*after != 0 && !namesSession) || *limit < 1 ||
        *limit > 12)
        return refuse(Refusal::invalid);

    // Cursor of the newest row that is gone. With 100 samples taken and 60 kept it is 40: a
    // request after 10 with limit 6 gets cursors 41 to 46, "next" 46 and 30 lost samples.
    const std::int64_t forgotten = sequence_ - std::ssize(rows_);
    std::int64_t next = std::max(*after, forgotten);
    Json samples = Json::array();
    for (; next < sequence_ && std::ssize(samples) < *limit; ++next)
        samples.push_back(rows_[next - forgotten]);

    // The top-level numbers are the latest ones, whichever page is read. The caller passes "next"
    // as its following "after".
    return succeed(merged(latest_.fields(), {{"session", id_},
                                             {"closed", closed_},
                                             {"after", *after},
                                             {"next", next},
                                             {"latest", sequence_},
                                             {"lostSamples", std::max<std::int64_t>(0, forgotten - *after)},
                                             {"samples", samples},
                                             {"elapsed", previous_.value_or(0)},
                                             {"reason", closeReason_},
                                             {"deviceLoss", routeLoss_},
                                             {"providerClose", providerCloseWords.word(delivery_)},
                                             {"usageSeconds", usage_},
                                             {"withdrawn", privacy_}}));
}

} // namespace sollerin
