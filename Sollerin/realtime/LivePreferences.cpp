/*
 * Answers requests that read or alter the realtime tuning, and writes what must outlast the launch
 * to the defaults store. Apart from "status", a request must carry the revision it was based on.
 * outcome() works out the tuning that should hold next, and dispatch() puts it in force once the
 * caller's veto agrees. Success moves the revision on, so a second request built on the same
 * status is refused as stale.
 */
#include "Sollerin/realtime/LivePreferences.h"

#include "Sollerin/common/EditionInfo.h"

namespace sollerin {
namespace {

constexpr auto currentKey = "live.preferences.v1";
constexpr auto favoriteKey = "live.preferences.v1.favorite";
constexpr qsizetype maxStoredBytes = 1'024;

std::optional<LiveTuning> load(const Defaults& defaults, const QString& key)
{
    const auto bytes = defaults.bytes(key);
    const auto stored = bytes && bytes->size() <= maxStoredBytes ? parseJson(*bytes) : std::nullopt;
    return stored ? LiveTuning::decode(*stored) : std::nullopt;
}

} // namespace

LivePreferences::LivePreferences(Defaults& defaults)
    : defaults_(defaults)
    , current_(load(defaults, currentKey).value_or(LiveTuning()))
    , favorite_(load(defaults, favoriteKey))
{
}

Reply LivePreferences::dispatch(const Json& request, bool running, const Veto& change)
{
    const auto action = textAt(request, "action");
    if (!action)
        return refuse(Refusal::invalid);
    if (action == "status")
        return request.size() == 1 ? status(running) : refuse(Refusal::invalid);
    if (wholeNumberAt(request, "revision") != revision_)
        return refuse(Refusal::stale);

    const auto tuning = outcome(*action, request);
    if (!tuning)
        return refuse(tuning.error());
    // An equal tuning needs neither veto nor write, yet the revision below still moves on. "save"
    // depends on this: it hands back the current tuning, so storing a favourite can't be refused
    // as busy.
    if (*tuning != current_) {
        if (!change(*tuning))
            return refuse(Refusal::busy);
        current_ = *tuning;
        defaults_.setBytes(currentKey, toBytes(current_.encode()));
    }
    ++revision_;
    return status(running);
}

std::expected<LiveTuning, Refusal> LivePreferences::outcome(const QString& action, const Json& request)
{
    if (action == "configure" && request.size() == 3) {
        // A patch that doesn't apply falls through to the size check, where its three keys make it
        // invalid.
        if (const auto patched = current_.applying(request.value("settings", Json())))
            return *patched;
    }
    if (request.size() != 2)
        return std::unexpected(Refusal::invalid);

    if (action == "reset")
        return LiveTuning();
    if (action == "save") {
        favorite_ = current_;
        defaults_.setBytes(favoriteKey, toBytes(current_.encode()));
        return current_;
    }
    // Without a favourite this falls to the last line, which answers unavailable instead of
    // invalid.
    if (action == "restore" && favorite_)
        return *favorite_;
    return std::unexpected(action == "restore" ? Refusal::unavailable : Refusal::invalid);
}

Reply LivePreferences::status(bool running) const
{
    return succeed({{"revision", revision_},
                    {"settings", current_.fields()},
                    {"favorite", favorite_.has_value()},
                    {"running", running},
                    {"build", EditionInfo::current().build},
                    {"version", EditionInfo::current().version}});
}

} // namespace sollerin
