#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace sollerin {

// Identifiers are `QUuid`s (`QUuid::createUuid`), written in upper case without braces.
QString uuidText(const QUuid& identifier);
QString newUuidText();
// Takes the 8-4-4-4-12 form in either case and nothing else.
std::optional<QUuid> parseUuid(const std::optional<QString>& text);

} // namespace sollerin
