/*
 * Checks the routing rules of BlackHoleRoutes against hand-written sets of device use. Small
 * builders make the sets, and four rule functions pass them to one constexpr object built for
 * devices 7 and 8, where a peer records from 7 and plays to 8. selfTest() joins the four results
 * and stops at the first rule that fails.
 */
#include "Sollerin/audio/BlackHoleRoutes.h"

#include <algorithm>

namespace sollerin {
namespace {

using Inventory = BlackHoleRoutes::Inventory;
using Use = BlackHoleRoutes::Use;
using Uses = BlackHoleRoutes::Uses;

constexpr BlackHoleRoutes routes{7, 8};
constexpr AudioProcessId recorder{10};
constexpr AudioProcessId player{11};
constexpr AudioProcessId zoom{12};
constexpr AudioProcessId other{13};
constexpr AudioProcessId leaver{14};

Use records(AudioProcessId process, std::vector<AudioDeviceId> devices)
{
    return {process, true, std::move(devices)};
}

Use plays(AudioProcessId process, std::vector<AudioDeviceId> devices)
{
    return {process, false, std::move(devices)};
}

Uses duplex(AudioProcessId process)
{
    return {records(process, {7, 8}), plays(process, {8, 7})};
}

// Takes the set by value, so the caller's own set stays unchanged and can be the base of several
// cases.
Uses plus(Uses uses, Use extra)
{
    uses.push_back(std::move(extra));
    return uses;
}

bool twoReadingRuleHolds()
{
    const Uses uses = duplex(zoom);
    const Uses overheard = plus(uses, records(recorder, {7}));
    const Inventory stable{{zoom, other}, {other, zoom}, uses, {}};
    // Between the two process lists leaver goes and other appears, so this reading alone settles
    // nothing and a second one is needed.
    const Inventory unstable{{zoom, leaver}, {zoom, other}, uses, {}};
    const Inventory oneLeft{{zoom, other, leaver}, {zoom, other}, uses, {leaver}};

    struct Case {
        std::vector<std::optional<Inventory>> readings;
        bool verified;
    };
    // An unsettled first reading earns one more, but a refusal such as a second recorder on device
    // 7 must come without another reading.
    const std::vector<Case> cases = {
        {{stable}, true},
        {{unstable, stable}, true},
        {{oneLeft, stable}, true},
        {{Inventory{{zoom, other}, {zoom, other}, uses, {other}}}, false},
        {{unstable, Inventory{{zoom, other}, {zoom, other}, uses, {other}}}, false},
        {{oneLeft, Inventory{{zoom, leaver}, {zoom, leaver}, uses, {}}}, false},
        {{unstable, unstable}, false},
        {{unstable, std::nullopt}, false},
        {{std::nullopt}, false},
        {{Inventory{{zoom, recorder}, {zoom, recorder}, overheard, {}}}, false},
        {{unstable, Inventory{{zoom, recorder}, {zoom, recorder}, overheard, {}}}, false},
        {{Inventory{{zoom, other}, {other}, uses, {}}}, false},
        {{unstable, Inventory{{zoom, other}, {zoom, other}, duplex(other), {}}}, false},
    };
    return std::ranges::all_of(cases, [](const Case& row) {
        std::size_t reads = 0;
        // Past the end of the row the reader answers nothing but still counts, so a surplus
        // request fails the comparison below.
        const auto peer = routes.checkedDuplex(
            [&] { return ++reads <= row.readings.size() ? row.readings[reads - 1] : std::nullopt; });
        return reads == row.readings.size() && (row.verified ? peer == zoom : !peer);
    });
}

bool duplexRuleHolds()
{
    const std::vector<Uses> isolated = {
        plus(duplex(zoom), plays(other, {1})),
        {records(zoom, {7}), plays(zoom, {8})},
    };
    // Reasons for refusal here include two processes sharing the pair, an outsider on 7 or 8, an
    // extra device 9, device 7 listed twice and swapped directions.
    const std::vector<Uses> refused = {
        {records(recorder, {7}), plays(player, {8})},    {records(zoom, {7, 8})},
        {records(zoom, {7, 8}), records(zoom, {7, 8})},  plus(duplex(zoom), records(recorder, {7})),
        plus(duplex(zoom), plays(player, {8})),          {records(zoom, {7, 8}), plays(other, {7, 8})},
        {plays(zoom, {8, 7}), records(zoom, {7, 8, 9})}, {plays(zoom, {8, 7}), records(zoom, {7, 7})},
        {records(zoom, {8}), plays(zoom, {7})},          {records(zoom, {7, 9}), plays(zoom, {8})},
    };
    return std::ranges::all_of(isolated, [](const Uses& uses) { return routes.isolatedDuplex(uses) == zoom; }) &&
           std::ranges::none_of(refused, [](const Uses& uses) { return routes.isolatedDuplex(uses).has_value(); });
}

bool separationRuleHolds()
{
    // None of the three devices may be 7 or 8, though they may repeat, as 2 does. An empty
    // QStringList is refused too.
    return routes.separate({1, 2, 2}, {{"unrelated"}}) && !routes.separate({7, 2, 2}, {}) &&
           !routes.separate({1, 8, 2}, {}) && !routes.separate({1, 2, 7}, {}) &&
           !routes.separate({1, 2, 2}, {{BlackHoleRoutes::speakerUid}}) && !routes.separate({1, 2, 2}, {QStringList()});
}

bool singlePeerRuleHolds()
{
    const auto micPeer = [](const Uses& uses) { return routes.singlePeer(true, uses); };
    const auto speakerPeer = [](const Uses& uses) { return routes.singlePeer(false, uses); };
    // Each direction is judged alone here, so two different processes may hold 7 and 8, which the
    // duplex rule refuses.
    const Uses apart = {records(recorder, {7}), plays(player, {8})};
    return micPeer(apart) == recorder && speakerPeer(apart) == player && !micPeer({plays(player, {8})}) &&
           !micPeer(plus(apart, records(zoom, {7}))) && !speakerPeer(plus(apart, records(zoom, {8}))) &&
           !micPeer(plus(apart, plays(zoom, {7}))) && !micPeer({records(zoom, {7, 9})}) &&
           !speakerPeer(plus(apart, records(zoom, {}))) && !micPeer(duplex(zoom)) && !speakerPeer(duplex(zoom));
}

} // namespace

bool BlackHoleRoutes::selfTest()
{
    return twoReadingRuleHolds() && duplexRuleHolds() && separationRuleHolds() && singlePeerRuleHolds();
}

} // namespace sollerin
