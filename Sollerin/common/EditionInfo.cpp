/*
 * Reads build and version from an Info.plist, leaving the defaults where the text doesn't match in
 * full.
 */
#include "Sollerin/common/EditionInfo.h"

#include "platform/core/Bundle.h"
#include "platform/core/Text.h"

namespace sollerin {

EditionInfo::EditionInfo(const Json& info)
{
    // Seven digits at most, so toInt() can't overflow; 012 is refused.
    if (const auto text = textAt(info, "CFBundleVersion"); text && matchesWhole(*text, "[1-9][0-9]{0,6}"))
        build = text->toInt();
    if (const auto text = textAt(info, "CFBundleShortVersionString");
        text && matchesWhole(*text, R"([0-9]{1,4}(?:\.[0-9]{1,4}){0,2})"))
        version = *text;
}

const EditionInfo& EditionInfo::current()
{
    static const EditionInfo edition(Bundle::main().info());
    return edition;
}

} // namespace sollerin
