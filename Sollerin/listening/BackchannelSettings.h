#pragma once

#include "platform/core/Defaults.h"
#include "platform/core/Json.h"

namespace sollerin {

// The 28 rules by which the host treats short listener sounds such as "mm-hm" while it speaks. Every rule always has a
// valid value; most are only handed on to the voice bridge.
class BackchannelSettings {
public:
    BackchannelSettings();

    // The user's settings. A stored dictionary with one bad entry is ignored as a whole.
    static BackchannelSettings load(const Defaults& defaults);

    // Applies all of the patch, or nothing. "always_interrupt" only ever gains phrases.
    bool apply(const Json& patch);

    const Json& values() const { return values_; }
    bool enabled() const { return flag("enabled"); }
    // The key must name a rule of that kind.
    bool flag(std::string_view key) const { return boolAt(values_, key).value(); }
    int integer(std::string_view key) const { return int(integerAt(values_, key).value()); }
    QString choice(std::string_view key) const { return textAt(values_, key).value(); }

    bool operator==(const BackchannelSettings&) const = default;

private:
    Json values_ = Json::object();
};

} // namespace sollerin
