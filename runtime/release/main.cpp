// Signs a packed release and prints its feed. scripts/release is the way to use it.

#include "Sollerin/common/EditionInfo.h"
#include "Sollerin/maintenance/MacRelease.h"
#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/security/Seal.h"
#include "platform/security/Signing.h"

#include <QDateTime>
#include <QFile>
#include <sysexits.h>
#include <unistd.h>

using namespace sollerin;

namespace {

constexpr qsizetype maxKeyBytes = 4096;

// Gives the signed feed, or a sentence for whoever ran the program. Nothing is written here, so a
// refusal at any step leaves standard output empty.
std::expected<QByteArray, QString> feedFor(const QString& keyFile, const Bundle& bundle, const QString& packageFile)
{
    // An unreadable key file becomes an empty array and so meets the same refusal as a malformed
    // key.
    const auto key = SigningKey::fromPem(readFile(keyFile, maxKeyBytes).value_or(QByteArray()));
    const auto channel = ReleaseChannel::of(bundle.info());
    // The bundle's own info names the public key, so a package cannot be signed with a key other
    // than the one its bundle announces.
    if (!key || !channel || channel->key != key->publicKey())
        return std::unexpected("The bundle must name https update addresses and the public half of this key.");
    const auto identity = sealedIdentity(bundle.path());
    QFile package(packageFile);
    // The mapped bytes last only as long as package does, which covers the signing below. A file
    // that cannot be opened or mapped gives null.
    const uchar* bytes = package.open(QIODevice::ReadOnly) ? package.map(0, package.size()) : nullptr;
    if (!identity || !bytes)
        return std::unexpected("The bundle must be sealed, and its package readable.");

    const EditionInfo edition(bundle.info());
    const MacRelease release{edition.build, edition.version, package.size(), key->sign({bytes, package.size()}),
                             identity->team};
    const QByteArray feed = release.signedFeed(*channel, QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date),
                                               "Build " + QString::number(release.build), *key);
    // The finished feed is read back with the same channel and team, so an unusable build or
    // version is caught before anything is printed.
    if (!MacRelease::parse(feed, *channel, identity->team))
        return std::unexpected("A release needs a build from 74 up and a version of three numbers.");
    return feed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        writeAll(STDERR_FILENO, "usage: sollerin-sign-release KEY BUNDLE PACKAGE\n");
        return EX_USAGE;
    }
    const auto feed = feedFor(argv[1], Bundle(argv[2]), argv[3]);
    if (!feed)
        writeAll(STDERR_FILENO, feed.error().toUtf8() + '\n');
    return feed && writeAll(STDOUT_FILENO, *feed) ? 0 : 1;
}
