/*
 * Holds a fixed table of meeting paths, remembers which one is preferred, and answers commands
 * against that state. A caller first selects a path and then connects it, quoting the current
 * revision each time; both steps raise the revision, so a command based on an older status is
 * refused. A successful connect also records the number of people, which permitsFeed later
 * compares with the feed's own parameters. Refused commands change neither the preference nor the
 * revision.
 */
#include "Sollerin/zoom/MeetingRoutes.h"

#include "platform/core/Defaults.h"

namespace sollerin {
namespace {

using Evidence = MeetingRouteAdapter::Evidence;
using Availability = MeetingRouteAdapter::Availability;

constexpr auto preferenceKey = "meeting.preferredAdapter.v1";
constexpr int maxPeople = 16;

Availability judgeLocal(const Evidence&)
{
    return {true, false, "local_rehearsal"};
}

Availability judgeSdk(const Evidence& evidence)
{
    // Reports the path as not live even when it is available.
    return {evidence.sdk, false, evidence.sdk ? "sdk_rehearsal_only" : "sdk_not_bundled"};
}

Availability judgeWorkplace(const Evidence& evidence)
{
    // A verified path implies a running Zoom, since Evidence sets verified only together with
    // workplace.
    if (evidence.verified)
        return {true, true, "virtual_route_verified"};
    return {evidence.workplace, false, evidence.workplace ? "virtual_route_required" : "workplace_not_running"};
}

const MeetingRouteAdapter* adapterFor(const std::optional<QString>& id)
{
    // The result points into the static table, so it stays valid and can be compared by address.
    // An absent id matches no entry.
    for (const auto& adapter : MeetingRouteAdapter::installed()) {
        if (adapter.id == id)
            return &adapter;
    }
    return nullptr;
}

} // namespace

MeetingRouteAdapter::Evidence::Evidence(bool sdkInstalled, const Json& call)
    : sdk(sdkInstalled)
    , workplace(boolAt(call, "zoomRunning") == true)
    , verified(workplace && textAt(call, "routeUse") == "zoomDuplex")
{
}

std::span<const MeetingRouteAdapter> MeetingRouteAdapter::installed()
{
    // The first entry is the default preference, so the order matters beyond display.
    static const MeetingRouteAdapter adapters[] = {
        {"local", "Local rehearsal", "local_rehearsal", true, judgeLocal},
        {"zoom_sdk", "Zoom SDK · Offline practice", "sdk_rehearsal", true, judgeSdk},
        {"zoom_workplace", "Zoom Workplace", "workplace_setup", false, judgeWorkplace},
    };
    return adapters;
}

Json MeetingRouteAdapter::row(const Evidence& evidence) const
{
    const auto [available, live, reason] = availability(evidence);
    return {{"id", id}, {"available", available}, {"independent", independent}, {"live", live}, {"reason", reason}};
}

MeetingRoutes::MeetingRoutes(Defaults& defaults)
    : defaults_(defaults)
    , preferred_(&MeetingRouteAdapter::installed().front())
{
    const auto stored = defaults.text(preferenceKey);
    explicitlySelected_ = stored.has_value();
    // A stored id that matches no entry leaves the default in place.
    if (const auto* adapter = adapterFor(stored))
        preferred_ = adapter;
}

bool MeetingRoutes::permitsFeed(const Json& params) const
{
    // The rules below concern just these two modes on the virtual source, which is also assumed
    // when no source is given.
    const bool carriesAudio = isOneOf(textAt(params, "mode"), "local", "gpt_live");
    if (!carriesAudio || textAt(params, "source").value_or("virtual") != "virtual")
        return true;
    if (explicitlySelected_ && preferred_->id != "zoom_workplace")
        return false;
    // Without a preparation the count is not tested. After preparing for 3 people, a feed must say
    // 3; a missing count is refused.
    return !preparedPeople_ || wholeNumberAt(params, "people") == *preparedPeople_;
}

Reply MeetingRoutes::dispatch(const QString& action, const Json& params, const Situation& situation,
                              const Launch& launch)
{
    if (action == "meeting_route_status" && params.empty())
        return status(situation);

    const bool selecting = action == "meeting_route_select" && hasExactlyKeys(params, {"route", "revision"});
    const bool connecting =
        action == "meeting_route_connect" && hasExactlyKeys(params, {"route", "revision", "people"});
    const auto* adapter = adapterFor(textAt(params, "route"));
    const auto revision = wholeNumberAt(params, "revision");
    if (!(selecting || connecting) || !adapter || !revision)
        return refuse(Refusal::invalid);
    // preparing_ refuses a command that arrives while the launch callback is still running.
    if (situation.active || preparing_)
        return refuse(Refusal::busy);
    // The largest revision is refused because raising it would overflow a signed integer, which is
    // undefined behaviour.
    if (revision != revision_ || revision_ == std::numeric_limits<std::int64_t>::max())
        return refuse(Refusal::stale);

    return selecting ? select(*adapter, situation.evidence) : connect(*adapter, params, situation.evidence, launch);
}

Reply MeetingRoutes::select(const MeetingRouteAdapter& adapter, const Evidence& evidence)
{
    preferred_ = &adapter;
    explicitlySelected_ = true;
    // A preparation belongs to the path that was preferred when it was made.
    preparedPeople_.reset();
    defaults_.set(preferenceKey, adapter.id);
    ++revision_;
    return status({false, evidence});
}

Reply MeetingRoutes::connect(const MeetingRouteAdapter& adapter, const Json& params, const Evidence& evidence,
                             const Launch& launch)
{
    // Connecting does not change the preference; another path has to be selected first.
    if (&adapter != preferred_)
        return refuse(Refusal::stale);
    const auto people = wholeNumberAt(params, "people");
    // The range is tested before the value is narrowed to int below.
    if (!people || *people < 1 || *people > maxPeople)
        return refuse(Refusal::invalid);
    if (!adapter.availability(evidence).available)
        return refuse(Refusal::unavailable);

    preparing_ = true;
    const bool started = launch(adapter, int(*people));
    preparing_ = false;
    // A failed launch leaves the revision and the earlier preparation as they were, so the caller
    // can retry with the same revision.
    if (!started)
        return refuse(Refusal::unavailable);

    preparedPeople_ = int(*people);
    // Selecting at revision 1 gives 2, and connecting with 2 gives 3.
    ++revision_;
    return status({false, evidence}, adapter.launch);
}

Reply MeetingRoutes::status(const Situation& situation, const QString& launch) const
{
    auto routes = Json::array();
    for (const auto& adapter : MeetingRouteAdapter::installed())
        routes.push_back(adapter.row(situation.evidence));
    // A rehearsal launched by this very command is reported as active although the situation
    // passed in still says false; the other launch words do not have that effect.
    return succeed({{"route", preferred_->id},
                    {"revision", revision_},
                    {"active", situation.active || launch == "local_rehearsal"},
                    {"launch", launch},
                    {"routes", routes}});
}

} // namespace sollerin
