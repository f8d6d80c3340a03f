/*
 * Reads and writes the signed update feed and checks the downloaded package. One template serves
 * both directions: signedFeed fills it in, and parse takes the values out of a signed body, fills
 * the template again and demands the same bytes. No XML parser is involved, and a change to the
 * template makes feeds written with the old one unreadable. The signature at the end of the feed
 * covers its text; the one inside the item covers the package and is checked by verify.
 */
#include "Sollerin/maintenance/MacRelease.h"

#include "Sollerin/maintenance/MacReleaseStorage.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Text.h"
#include "platform/security/Seal.h"
#include "platform/security/Signing.h"

#include <QFile>
#include <fcntl.h>

namespace sollerin {
namespace {

constexpr QByteArrayView marker = "<!-- update-signatures:\n";
constexpr QByteArrayView signatureLabel = "edSignature: ";
constexpr qint64 firstBuild = 74;
constexpr qint64 lastBuild = 9'999'999;
// The head in bodyWith has five lines, 0 to 4, so the item opens at index 5. The two must change
// together.
constexpr qsizetype itemStart = 5;

QString element(const QString& name, const QString& text)
{
    return '<' + name + '>' + text + "</" + name + '>';
}

// The text between a line's tags. Whether the tags are right shows when the body is rebuilt.
QString textOf(const QString& line)
{
    return line.section('>', 1, 1).section('<', 0, 0);
}

QStringList itemLines(const MacRelease& release, const ReleaseChannel& channel, const QString& date,
                      const QString& description)
{
    // The order matters to releaseIn, which finds values by line: date 2, description 3, build 4,
    // version 5, team 7, enclosure 8.
    return {"<item>",
            element("title", "Sollerin™ " + release.version),
            element("pubDate", date),
            element("description", description),
            element("update:version", QString::number(release.build)),
            element("update:shortVersionString", release.version),
            element("update:minimumSystemVersion", "14.2"),
            element("sl:teamID", release.team),
            QStringList{"<enclosure url=", release.url(channel), " type=", "application/octet-stream", " length=",
                        QString::number(release.bytes), " update:edSignature=", encodeBase64(release.signature), "/>"}
                .join('"'),
            "</item>"};
}

QByteArray bodyWith(const ReleaseChannel& channel, const QStringList& item)
{
    const QStringList head = {
        R"(<?xml version="1.0" encoding="utf-8"?>)",
        R"(<rss version="2.0" xmlns:update="urn:quorvanestudio:update" xmlns:sl="urn:quorvanestudio:sollerin:release">)",
        "<channel>", "<title>Sollerin™</title>", "<link>" + channel.releasePage + "</link>"};
    // The empty last entry gives the closing line break. With no item lines, this is the feed of a
    // channel that has no release.
    return (head + item + QStringList{"</channel>", "</rss>", ""}).join('\n').toUtf8();
}

QByteArray signatureComment(const QByteArray& signature, qsizetype bodyBytes)
{
    return marker.toByteArray().append(signatureLabel) + signature.toBase64() +
           "\nlength: " + QByteArray::number(bodyBytes) + "\n-->\n";
}

std::optional<QByteArray> verifiedBody(const QByteArray& document, const QByteArray& key)
{
    const qsizetype end = document.size() <= MacRelease::maxFeedSize ? document.lastIndexOf(marker) : -1;
    if (end < 0)
        return std::nullopt;
    const QByteArray body = document.first(end);
    const QByteArray comment = document.sliced(end);
    const QByteArray signature = QByteArray::fromBase64(comment.split('\n').value(1).mid(signatureLabel.size()));
    // Rebuilding the comment catches stray characters that the base64 decoder skips, a wrong
    // length and anything after the end.
    if (signature.size() != signatureBytes || comment != signatureComment(signature, end) ||
        !verifySignature(key, body, signature))
        return std::nullopt;
    return body;
}

// Takes each value from where the template has it, and then has the template made of those values equal the body.
std::optional<MacRelease> releaseIn(const QByteArray& body, const ReleaseChannel& channel)
{
    const QStringList item = QString::fromUtf8(body).split('\n').mid(itemStart);
    const QString date = textOf(item.value(2));
    const QString description = textOf(item.value(3));
    // Splitting at the quotes puts the values at odd places: 1 the address, 3 the type, 5 the
    // length, 7 the signature. A missing line or part gives an empty value, which the checks below
    // refuse.
    const QStringList enclosure = item.value(8).split('"');
    const MacRelease release{textOf(item.value(4)).toLongLong(), textOf(item.value(5)), enclosure.value(5).toLongLong(),
                             QByteArray::fromBase64(enclosure.value(7).toLatin1()), textOf(item.value(7))};

    const bool sound = release.build >= firstBuild && release.build <= lastBuild &&
                       matchesWhole(release.version, R"([0-9]{1,4}\.[0-9]{1,4}\.[0-9]{1,4})") && release.bytes >= 1 &&
                       release.bytes <= MacRelease::maxSize && release.signature.size() == signatureBytes &&
                       isTeamIdentifier(release.team) && !date.isEmpty() && !description.isEmpty();
    // A build written as 0080 reads as 80 and is written back as 80, so it fails here. So does a
    // download address other than the one url makes for this channel.
    return sound && body == bodyWith(channel, itemLines(release, channel, date, description)) ? std::optional(release)
                                                                                              : std::nullopt;
}

} // namespace

std::expected<std::optional<MacRelease>, UpdateReason>
MacRelease::parse(const QByteArray& document, const ReleaseChannel& channel, const std::optional<QString>& existingTeam)
{
    const auto body = verifiedBody(document, channel.key);
    // An unverified body is an empty optional, which equals no text, and so goes on to the error
    // below.
    if (body == bodyWith(channel, {}))
        return std::nullopt;
    const auto release = body ? releaseIn(*body, channel) : std::nullopt;
    if (!release)
        return std::unexpected(UpdateReason::unverified);
    if (existingTeam && *existingTeam != release->team)
        return std::unexpected(UpdateReason::incompatible);
    return release;
}

// Date and description must be non-empty and free of angle brackets and line breaks: they go in
// unescaped, and parse would refuse the feed.
QByteArray MacRelease::signedFeed(const ReleaseChannel& channel, const QString& date, const QString& description,
                                  const SigningKey& key) const
{
    const QByteArray body = bodyWith(channel, itemLines(*this, channel, date, description));
    return body + signatureComment(key.sign(body), body.size());
}

QString MacRelease::packageName() const
{
    return "Sollerin-" + QString::number(build) + "-arm64.dmg";
}

QString MacRelease::url(const ReleaseChannel& channel) const
{
    return channel.downloadBase + "/macOS/stable/" + packageName();
}

bool MacRelease::verify(const QString& file, const QByteArray& key) const
{
    if (!MacReleaseStorage::regular(file, bytes))
        return false;
    // A link as the last part of the path fails to open. The signature is then checked through the
    // descriptor, so the path is not looked up again.
    const FileDescriptor package(open(QFile::encodeName(file), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return package && verifyFileSignature(key, package.get(), signature);
}

} // namespace sollerin
