/*
 * Seals a bundle, or checks a seal, and prints the identifier and team found. To seal, main parses
 * the options, picks the given key or the user's own, writes any new Info.plist settings and seals
 * last. Sealing and checking both end in an Outcome, which finish turns into a printed line and an
 * exit status.
 */
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Try.h"
#include "platform/security/Seal.h"
#include "platform/security/Signing.h"

#include <QSaveFile>

#include <cstdio>
#include <sysexits.h>

using namespace sollerin;

namespace {

constexpr qsizetype maxKeyBytes = 4096;

using Outcome = std::expected<CodeIdentity, QString>;

struct Options {
    std::optional<QString> keyFile;
    Json settings = Json::object();
    QString bundle;
};

// Takes pairs from the front while more than two arguments remain, so that the last one is left as
// the bundle. With --key a.pem My.app one pair goes and one argument stays; an even number leaves
// two, or none, and is refused.
std::optional<Options> parseOptions(QStringList arguments)
{
    Options options;
    while (arguments.size() > 2) {
        const auto option = arguments.takeFirst();
        const auto value = arguments.takeFirst();
        if (option == "--key") {
            options.keyFile = value;
        } else if (option == "--set" && value.contains('=')) {
            // Only the first equals sign separates: A=b=c sets A to b=c. The words true and false
            // become JSON booleans, and anything else, numbers included, stays text.
            const auto text = value.section('=', 1);
            options.settings[value.section('=', 0, 0).toStdString()] =
                text == "true" || text == "false" ? Json(text == "true") : Json(text);
        } else {
            return std::nullopt;
        }
    }
    if (arguments.size() != 1 || arguments.first().startsWith('-'))
        return std::nullopt;
    options.bundle = arguments.first();
    return options;
}

std::expected<SigningKey, QString> keyFrom(const std::expected<QByteArray, FileError>& pem, const QString& path)
{
    const auto key = pem ? SigningKey::fromPem(*pem) : std::nullopt;
    if (!key)
        return std::unexpected("Cannot use " + path + " as a private Ed25519 key.");
    return *key;
}

// Made on first use and then kept, so that the team, and with it the user's keyring items, outlive every rebuild.
std::expected<SigningKey, QString> ownKey()
{
    const auto folder = folders::applicationSupport() + "/Sollerin Signing";
    const auto path = folder + "/seal-key.pem";
    if (!makePrivateFolder(folder))
        return std::unexpected(folder + " must be a folder of yours with mode 0700.");
    // Held until the function returns, so that two first runs cannot each make a key and overwrite
    // the other's.
    const auto lock = lockPrivateFile(folder + "/lock", 30s);
    if (!lock)
        return std::unexpected("Cannot lock " + folder + '.');

    // Only a missing file leads to a new key. Any other error leaves the file alone and comes out
    // of the second read, so an existing key is not replaced just because it could not be read.
    const auto stored = readPrivateFile(path, maxKeyBytes);
    if (!stored && stored.error() == FileError::missing && !writePrivateFile(path, SigningKey::generate().pem()))
        return std::unexpected("Cannot write " + path + '.');
    return keyFrom(readPrivateFile(path, maxKeyBytes), path);
}

Outcome seal(const Options& options)
{
    const auto key =
        TRY(options.keyFile ? keyFrom(readFile(*options.keyFile, maxKeyBytes), *options.keyFile) : ownKey());
    if (const Bundle bundle(options.bundle); bundle.identifier() && !options.settings.empty()) {
        // QSaveFile puts the new text in place only on commit, so a failed write leaves the old
        // Info.plist whole. This comes before sealing, since the seal must cover the new settings.
        QSaveFile info(options.bundle + "/Contents/Info.plist");
        if (!info.open(QIODevice::WriteOnly) ||
            info.write(writePropertyList(merged(bundle.info(), options.settings))) < 0 || !info.commit())
            return std::unexpected("Cannot write " + info.fileName() + '.');
    }
    return sealBundle(options.bundle, key);
}

Outcome verify(const QString& path)
{
    const auto identity = sealedIdentity(path);
    if (!identity)
        return std::unexpected(path + " is not sealed, or has changed since.");
    return *identity;
}

int finish(const Outcome& outcome)
{
    if (!outcome) {
        std::fprintf(stderr, "sollerin-seal: %s\n", qUtf8Printable(outcome.error()));
        return 1;
    }
    std::printf("%s %s\n", qUtf8Printable(outcome->identifier), qUtf8Printable(outcome->team));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(QFile::decodeName(argv[index]));

    // Tested before parseOptions, which refuses any two arguments.
    if (arguments.size() == 2 && arguments.first() == "--verify")
        return finish(verify(arguments.last()));
    if (const auto options = parseOptions(arguments))
        return finish(seal(*options));

    std::fputs("usage: sollerin-seal [--key PEM] [--set INFO_KEY=VALUE]... BUNDLE\n"
               "       sollerin-seal --verify BUNDLE_OR_PROGRAM\n"
               "Both print the identifier and the team.\n",
               stderr);
    return EX_USAGE;
}
