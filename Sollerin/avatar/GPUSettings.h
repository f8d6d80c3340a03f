#pragma once

#include "Sollerin/avatar/AvatarBudget.h"
#include "platform/core/Json.h"

namespace sollerin {

// The user's preferred range of tiers. Whatever leaves `applying` has minimum ≤ target ≤ maximum.
struct GPUSettings {
    bool automatic = true;
    AvatarBudget::Tier minimum = AvatarBudget::Tier::minimum;
    AvatarBudget::Tier maximum = AvatarBudget::Tier::standard;
    AvatarBudget::Tier target = AvatarBudget::Tier::standard;

    AvatarBudget::Tier requested() const { return automatic ? maximum : target; }
    Json fields() const;
    // Nothing when the request is refused.
    std::optional<GPUSettings> applying(const Json& request) const;

    bool operator==(const GPUSettings&) const = default;
};

} // namespace sollerin
