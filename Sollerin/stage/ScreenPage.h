#pragma once

#include "platform/core/ChildProcess.h"

#include <cstdint>
#include <optional>
#include <vector>

// The rules that keep a page snapshot to one public page.
namespace sollerin::ScreenPage {

inline constexpr qsizetype maxResponseBytes = 2'097'152;

struct Address {
    QString text;
    // In lower case.
    QString host;
};

// Accepts only a plain https address of a public host name.
std::optional<Address> url(const QString& text);
// The first octet is the top byte.
bool isPublic(std::uint32_t address);
// The first of a host's addresses in dotted decimal, if every one of them is public.
std::optional<QString> pinnedAddress(const std::vector<std::uint32_t>& addresses);

// Fetches from the pinned address. The page's address is no argument: it goes to standard input as `fetchInput`.
Command fetchCommand(const Address& address, const QString& pinned);
QByteArray fetchInput(const Address& address);
// The body of a plain HTML answer, from the fetch's whole output.
std::optional<QString> document(const QByteArray& response);
// The body under a policy that lets it load nothing.
QByteArray confined(const QString& body);

} // namespace sollerin::ScreenPage
