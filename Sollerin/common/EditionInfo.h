#pragma once

#include "platform/core/Json.h"

namespace sollerin {

// The build number and version of an Info.plist; 0 and an empty text stand for missing or malformed values.
struct EditionInfo {
    explicit EditionInfo(const Json& info);
    static const EditionInfo& current();

    int build = 0;
    QString version;
};

} // namespace sollerin
