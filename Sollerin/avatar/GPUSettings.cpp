/*
 * Turns settings into JSON and builds changed settings from a request, which is accepted whole or
 * refused whole.
 */
#include "Sollerin/avatar/GPUSettings.h"

#include <algorithm>
#include <utility>

namespace sollerin {
namespace {

using Tier = AvatarBudget::Tier;

std::optional<Tier> level(const Json& request, const char* key, Tier fallback)
{
    // An absent key keeps the fallback, while a value matching no tier yields nothing.
    if (!request.contains(key))
        return fallback;
    for (const Tier tier : AvatarBudget::allTiers) {
        if (request[key] == std::to_underlying(tier))
            return tier;
    }
    return {};
}

} // namespace

Json GPUSettings::fields() const
{
    return {{"automatic", automatic},
            {"minimum", std::to_underlying(minimum)},
            {"maximum", std::to_underlying(maximum)},
            {"target", std::to_underlying(target)}};
}

std::optional<GPUSettings> GPUSettings::applying(const Json& request) const
{
    if (request == Json{{"reset", true}})
        return GPUSettings();
    if (!request.is_object() || request.empty() || !hasOnlyKeys(request, {"automatic", "minimum", "maximum", "target"}))
        return {};

    const auto lowest = level(request, "minimum", minimum);
    const auto highest = level(request, "maximum", maximum);
    // This must precede the clamp below, which requires ordered bounds.
    if (!lowest || !highest || *highest < *lowest)
        return {};
    // A stored target follows a narrowed range: target 3 under a new maximum of 2 becomes 2. A
    // target named in the request is not clamped but refused when outside.
    const auto wanted = level(request, "target", std::clamp(target, *lowest, *highest));
    const Json mode = request.value("automatic", Json(automatic));
    if (!wanted || *wanted < *lowest || *wanted > *highest || !mode.is_boolean())
        return {};
    return GPUSettings{mode.get<bool>(), *lowest, *highest, *wanted};
}

} // namespace sollerin
