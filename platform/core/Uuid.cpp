/*
 * Converts UUIDs to and from text. Parsing checks the pattern first, because QUuid::fromString
 * alone would also take other forms, such as one in braces.
 */
#include "platform/core/Uuid.h"

#include "platform/core/Text.h"

namespace sollerin {

QString uuidText(const QUuid& identifier)
{
    return identifier.toString(QUuid::WithoutBraces).toUpper();
}
QString newUuidText()
{
    return uuidText(QUuid::createUuid());
}

std::optional<QUuid> parseUuid(const std::optional<QString>& text)
{
    if (!text || !matchesWhole(*text, "[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"))
        return std::nullopt;
    return QUuid::fromString(*text);
}

} // namespace sollerin
