/*
 * Decides which web page may be fetched, and shapes both the request and its answer. url() vets
 * the address text, pinnedAddress() vets the addresses its host resolved to, fetchCommand() and
 * fetchInput() describe one curl run, document() takes the HTML out of its output, and confined()
 * wraps that for display. The steps rely on this order: the later ones do not repeat the checks on
 * the address. No state is kept between calls.
 */
#include "Sollerin/stage/ScreenPage.h"

#include "platform/core/Text.h"
#include "platform/core/Words.h"

#include <QUrl>

namespace sollerin::ScreenPage {
namespace {

constexpr qsizetype maxAddressBytes = 2048;
constexpr qsizetype maxHostBytes = 253;
constexpr qsizetype maxHeaderBytes = 32'768;
constexpr QLatin1String scheme("https://");

struct Network {
    std::uint8_t octets[4];
    int bits;

    // Inside when the top `bits` bits agree. For {172, 16} with 12 bits, a second octet of 31
    // differs by 15 << 16, which the shift by 20 turns into 0; 32 differs by 48 << 16, which
    // leaves 3. `bits` must be 1 to 32, as a shift by 32 is undefined.
    bool contains(std::uint32_t address) const
    {
        const std::uint32_t first = std::uint32_t(octets[0]) << 24 | octets[1] << 16 | octets[2] << 8 | octets[3];
        return (address ^ first) >> (32 - bits) == 0;
    }
};

// Octets left out are zero. {224} with 3 bits covers everything from 224 up to the top of the
// address space.
constexpr Network refusedNetworks[] = {
    {{0}, 8},
    {{10}, 8},
    {{172, 16}, 12},
    {{192, 168}, 16},
    {{127}, 8},
    {{169, 254}, 16},
    {{100, 64}, 10},
    {{198, 18}, 15},
    {{192, 0, 0}, 24},
    {{192, 0, 2}, 24},
    {{198, 51, 100}, 24},
    {{203, 0, 113}, 24},
    {{192, 88, 99}, 24},
    {{192, 175, 48}, 24},
    {{192, 31, 196}, 24},
    {{192, 52, 193}, 24},
    {{224}, 3},
    {{168, 63, 129, 16}, 32},
};

// Expects lower case. The name needs at least one dot and an ending of letters only, so a numeric
// address fails on its last part.
bool isPublicName(const QString& host)
{
    return host.size() <= maxHostBytes &&
           matchesWhole(host, R"((?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63})") &&
           !isOneOf(host.section('.', -1), "local", "localhost", "home", "lan", "arpa", "invalid", "test", "example",
                    "corp", "internal", "onion");
}

// Takes the lower-cased header lines without the status line. Exactly one content type must be
// given: "text/html; charset=utf-8" is cut to "text/html" and passes, while a second such header
// makes the list unequal. A folded line or one without a colon fails the whole answer.
bool describesPlainHtml(const QStringList& headers)
{
    QStringList types;
    for (const auto& line : headers) {
        const auto name = line.section(':', 0, 0).trimmed();
        if (!line.contains(':') || line.startsWith(' ') || line.startsWith('\t') ||
            isOneOf(name, "content-disposition", "content-encoding", "location", "refresh"))
            return false;
        if (name == "content-type")
            types.append(line.section(':', 1).section(';', 0, 0).trimmed());
    }
    return types == QStringList{"text/html"};
}

} // namespace

std::optional<Address> url(const QString& text)
{
    // A quotation mark or a backslash could end the line that hands the address to curl.
    const auto allowed = [](QChar character) {
        return character > ' ' && character <= '~' && !QStringView(u"\"\\?#").contains(character);
    };
    // Only ASCII gets through, so the count of characters is also the count of bytes.
    if (text.size() > maxAddressBytes || !text.startsWith(scheme) || !std::ranges::all_of(text, allowed))
        return {};

    // The form of a name leaves no room for credentials, a port or an escape. The parser only has to agree.
    const auto host = text.mid(scheme.size()).section('/', 0, 0).toLower();
    if (!isPublicName(host) || !QUrl(text, QUrl::StrictMode).isValid())
        return {};
    return Address{text, host};
}

bool isPublic(std::uint32_t address)
{
    return std::ranges::none_of(refusedNetworks,
                                [address](const Network& network) { return network.contains(address); });
}

std::optional<QString> pinnedAddress(const std::vector<std::uint32_t>& addresses)
{
    // One refused address among several rejects the host. The empty list needs its own test
    // because all_of is true for it.
    if (addresses.empty() || !std::ranges::all_of(addresses, isPublic))
        return {};
    const auto first = addresses.front();
    return QString::asprintf("%u.%u.%u.%u", first >> 24, first >> 16 & 255, first >> 8 & 255, first & 255);
}

Command fetchCommand(const Address& address, const QString& pinned)
{
    // "--resolve" makes curl connect to the address that was checked instead of looking the name
    // up again, and "--noproxy" keeps a proxy from doing so in its place. "--globoff" stops curl
    // from expanding braces and brackets, which url() lets through. "--include" puts the headers
    // into the output, where document() needs them.
    return {
        .executable = "/usr/bin/curl",
        // "--disable" counts only as the first argument.
        .arguments = {"--disable",
                      "--silent",
                      "--fail",
                      "--globoff",
                      "--http1.1",
                      "--proto",
                      "=https",
                      "--noproxy",
                      "*",
                      "--max-redirs",
                      "0",
                      "--resolve",
                      address.host + ":443:" + pinned,
                      "--max-filesize",
                      QString::number(maxResponseBytes),
                      "--connect-timeout",
                      "5",
                      "--max-time",
                      "12",
                      "--include",
                      "--header",
                      "Accept: text/html",
                      "--config",
                      "-"},
        .environment = {{"LC_ALL", "C"}},
    };
}

QByteArray fetchInput(const Address& address)
{
    return "url = \"" + address.text.toUtf8() + "\"\n";
}

std::optional<QString> document(const QByteArray& response)
{
    constexpr QByteArrayView blankLine = "\r\n\r\n";
    // The first blank line ends the headers; its 4 bytes belong to neither part.
    const auto headerBytes = response.indexOf(blankLine);
    if (response.size() > maxResponseBytes || headerBytes < 0 || headerBytes > maxHeaderBytes)
        return {};
    const auto head = decodeUtf8(response.first(headerBytes));
    const auto body = decodeUtf8(response.sliced(headerBytes + blankLine.size()));
    if (!head || !body || body->trimmed().isEmpty())
        return {};

    // Only the head is lowered, for the comparisons; the body keeps its case. Any status but 200
    // is refused, redirects included.
    auto lines = head->toLower().split("\r\n");
    const auto status = lines.takeFirst();
    const bool found = status.startsWith("http/1.1 200 ") || status.startsWith("http/1.0 200 ");
    return found && describesPlainHtml(lines) ? body : std::nullopt;
}

QByteArray confined(const QString& body)
{
    // The policy has to precede the page, since a policy in a meta element does not cover what
    // comes before it. Inline styles and data images still work.
    return R"(<!doctype html><meta charset="utf-8"><meta http-equiv="Content-Security-Policy"
content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">
<meta http-equiv="x-dns-prefetch-control" content="off">)" +
           body.toUtf8();
}

} // namespace sollerin::ScreenPage
