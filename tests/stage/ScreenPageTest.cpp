/*
 * Checks the rules for a page that is fetched for display, using only static functions and no
 * network. A text must first pass as an address, then its host's numeric addresses are judged
 * together and one of them is pinned. The fetch command gets the host and the pinned address as
 * arguments and the full address through its input. Last, the raw response is either reduced to
 * its HTML body or refused as a whole.
 */
#include "Sollerin/stage/ScreenPage.h"
#include "tests/support/main/Testing.h"

#include <QHostAddress>

namespace sollerin {
namespace {

TEST(ScreenPage, AcceptsOnlyPlainPublicAddresses)
{
    EXPECT_EQ(ScreenPage::url("https://News.Example.COM/a/B%20c")->host, "news.example.com");
    // Pads the address to exactly 2048 characters, the longest accepted; one more "a" is refused
    // below.
    const QString longest = QString("https://example.com/").leftJustified(2048, 'a');
    EXPECT_TRUE(ScreenPage::url(longest));

    // With its dot a label takes 64 characters, so three labels, 58 more and ".com" make 192 + 58
    // + 4 = 254. That is one more than a host name may have, while every single label keeps within
    // 63.
    const QString label = QString(63, 'a') + '.';
    // An upper-case scheme is refused, though an upper-case host is accepted above. 2130706433 and
    // 127.1 are other spellings of 127.0.0.1.
    const QStringList hostile = {longest + 'a',
                                 "https://" + label.repeated(3) + QString(58, 'b') + ".com",
                                 "HTTPS://example.com",
                                 "https://",
                                 "https:///example.com",
                                 "https://example",
                                 "https://example.com.",
                                 "https://-a.com",
                                 "https://example.com:443",
                                 "https://example.com@evil.org",
                                 "https://example.com\\@evil.org",
                                 "https://example.com?",
                                 "https://example.com/#",
                                 "https://example.com/a b",
                                 "https://example.com/\"",
                                 "https://example.com/%zz",
                                 "https://example.com/\n",
                                 "https://exämple.com",
                                 "https://2130706433",
                                 "https://127.1",
                                 "https://[::ffff:127.0.0.1]/",
                                 "https://a.localhost",
                                 "https://a.onion",
                                 "https://1.0.0.127.in-addr.arpa"};
    for (const auto& address : hostile)
        EXPECT_FALSE(ScreenPage::url(address)) << qPrintable(address);
}

TEST(ScreenPage, PinsAHostOnlyWhenAllItsAddressesArePublic)
{
    const auto number = [](const char* dotted) { return QHostAddress(dotted).toIPv4Address(); };
    for (const auto* open :
         {"1.0.0.0", "100.63.255.255", "100.128.0.0", "172.32.0.0", "198.20.0.0", "223.255.255.255", "168.63.129.17"})
        EXPECT_EQ(ScreenPage::pinnedAddress({number(open), number("8.8.8.8")}), open);
    // The public address comes first here, so a check of the first one alone would pass. One
    // closed address refuses the host.
    for (const auto* closed :
         {"0.1.2.3", "10.255.0.1", "100.127.255.255", "127.9.9.9", "169.254.169.254", "172.31.255.255", "192.0.0.8",
          "192.88.99.1", "198.19.0.1", "203.0.113.9", "224.0.0.1", "255.255.255.255", "168.63.129.16"})
        EXPECT_FALSE(ScreenPage::pinnedAddress({number("8.8.8.8"), number(closed)})) << closed;
    EXPECT_FALSE(ScreenPage::pinnedAddress({}));
}

TEST(ScreenPage, KeepsTheAddressOutOfTheArguments)
{
    const auto address = *ScreenPage::url("https://Example.com/private-path");
    const auto arguments = ScreenPage::fetchCommand(address, "8.8.8.8").arguments;
    // The pin joins host, port and address, with the host in lower case, while the input below
    // keeps the spelling that was given.
    EXPECT_TRUE(arguments.contains("example.com:443:8.8.8.8"));
    EXPECT_TRUE(arguments.filter("private-path").isEmpty());
    EXPECT_EQ(ScreenPage::fetchInput(address), "url = \"https://Example.com/private-path\"\n");
}

TEST(ScreenPage, AcceptsOnlyAPlainHtmlAnswer)
{
    // Ends after a header line without the blank line that closes the headers, so the cases below
    // can add headers of their own.
    const QByteArray found = "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; charset=utf-8\r\n";
    // The body starts after the first blank line and is kept byte for byte, including its leading
    // space and the blank line at its end.
    EXPECT_EQ(ScreenPage::document(found + "\r\n <p>é</p>\r\n\r\n"), " <p>é</p>\r\n\r\n");

    // Among these are a repeated content type, a blank body, a byte that is not UTF-8, headers
    // that never end, and a response of 2 MiB plus one byte.
    const QByteArray hostile[] = {"HTTP/1.1 302 Found\r\nContent-Type: text/html\r\n\r\nx",
                                  "HTTP/1.1 2000 OK\r\nContent-Type: text/html\r\n\r\nx",
                                  "HTTP/1.1 200 OK\r\n\r\nx",
                                  "HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\n\r\nx",
                                  found + "Content-Type: text/html\r\n\r\nx",
                                  found + "Content-Disposition : attachment\r\n\r\nx",
                                  found + "Content-Encoding: gzip\r\n\r\nx",
                                  found + "LOCATION: /\r\n\r\nx",
                                  found + "Refresh: 0\r\n\r\nx",
                                  found + " folded: line\r\n\r\nx",
                                  found + "no colon\r\n\r\nx",
                                  found + "\r\n \n",
                                  found + "\r\n\xFF",
                                  found,
                                  found + "X: " + QByteArray(32'768, 'x') + "\r\n\r\nx",
                                  (found + "\r\n").leftJustified(2'097'153, 'x')};
    // Only the start is printed, since the longest case is over two million bytes.
    for (const auto& response : hostile)
        EXPECT_FALSE(ScreenPage::document(response)) << response.left(120).toStdString();
}

} // namespace
} // namespace sollerin
