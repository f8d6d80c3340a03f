/*
 * Writes and checks the seals of bundles. `sealBundle` goes from the innermost bundle outwards,
 * and `sealOne` writes the team into Info.plist, digests the files and signs the list. Checks
 * start at `readSeal`, which returns a seal only if its signature holds. A folder must then match
 * the whole list, a program just its own entry and that of Info.plist. The public key comes from
 * the seal itself, so the result says which team sealed the code; nothing here decides whether
 * that is the expected team.
 */
#include "platform/security/Seal.h"

#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/core/Try.h"
#include "platform/security/Digest.h"
#include "platform/security/Signing.h"

#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

// A seal is two lines: a JSON object, and the hexadecimal signature of that first line.

namespace sollerin {
namespace {

namespace fs = std::filesystem;

const auto sealFile = QStringLiteral("Contents/Seal");
const auto infoFile = QStringLiteral("Contents/Info.plist");
const QStringList programFolders{"Contents/MacOS", "Contents/Library/Audio"};
constexpr qsizetype maxSealBytes = 4 << 20;
constexpr qsizetype teamCharacters = 10;
constexpr size_t maxRememberedSeals = 16;

// By path below the bundle.
using Digests = std::map<QString, QByteArray>;

// The content of a seal whose signature held. Both maps use paths such as "Contents/MacOS/tool",
// and `programIdentifiers` names only the files that count as programs.
struct Seal {
    CodeIdentity identity;
    Digests files;
    std::map<QString, QString> programIdentifiers;
};

std::map<QString, QString> textMembers(const Json* object)
{
    std::map<QString, QString> members;
    if (!object)
        return members;
    // A member without text stays in the map as an empty string. In the file list that becomes an
    // empty digest, which no file can have, so the check fails instead of passing over the entry.
    for (const auto& member : object->items())
        members[QString::fromStdString(member.key())] = asText(member.value()).value_or(QString());
    return members;
}

std::shared_ptr<const Seal> parseSeal(const QByteArray& bytes)
{
    // Both lines end in a newline, so a whole seal splits into three parts with an empty last one.
    // Anything appended changes that.
    const auto lines = bytes.split('\n');
    const auto body = lines.size() == 3 && lines[2].isEmpty() ? parseJsonObject(lines[0]) : std::nullopt;
    if (!body)
        return nullptr;

    const auto publicKey = decodeBase64(textAt(*body, "publicKey").value_or("")).value_or("");
    const auto signature = QByteArray::fromHex(lines[1]);
    const auto identifier = textAt(*body, "identifier");
    const auto team = teamOfPublicKey(publicKey);
    // `fromHex` skips characters that are not hexadecimal, so encoding the result again makes sure
    // that the line was exactly lower-case hexadecimal. A missing key is empty here and fails in
    // `verifySignature` by its size. The stated team must be the one that the key yields.
    if (signature.toHex() != lines[1] || !verifySignature(publicKey, lines[0], signature) || !identifier ||
        textAt(*body, "team") != team)
        return nullptr;

    Seal seal{{*identifier, team}, {}, textMembers(objectAt(*body, "programs"))};
    for (const auto& [path, digest] : textMembers(objectAt(*body, "files")))
        seal.files[path] = QByteArray::fromHex(digest.toLatin1());
    return std::make_shared<const Seal>(std::move(seal));
}

// Some checks run many times a second, so seals that were found sound are remembered by their exact bytes.
std::shared_ptr<const Seal> readSeal(const QString& bundle)
{
    struct Known {
        std::mutex mutex;
        std::map<QByteArray, std::shared_ptr<const Seal>> seals;
    };
    // Never freed, so that a check on another thread does not find it destroyed while the process
    // exits.
    static auto& known = *new Known;

    const auto bytes = readFile(bundle + '/' + sealFile, maxSealBytes);
    if (!bytes)
        return nullptr;
    const std::scoped_lock lock(known.mutex);
    if (const auto found = known.seals.find(*bytes); found != known.seals.end())
        return found->second;
    // Dropping all of them at once keeps the memory bounded. Callers hold shared pointers, so a
    // seal in use survives this.
    if (known.seals.size() >= maxRememberedSeals)
        known.seals.clear();
    auto seal = parseSeal(*bytes);
    if (seal)
        known.seals[*bytes] = seal;
    return seal;
}

// Every file but the seal itself. The error names what is not a readable plain file: a link could lead anywhere.
std::expected<Digests, QString> digestsBelow(const QString& bundle)
{
    // The bundle path must have no slash at its end, since the names are cut one character after
    // it: "/a/B.app/Contents/Info.plist" becomes "Contents/Info.plist". The seal of an inner
    // bundle has a longer name and is therefore listed like any other file. Folders are not
    // listed, so an empty one makes no difference.
    Digests digests;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(QFile::encodeName(bundle).toStdString(), error), end;
         !error && entry != end; entry.increment(error)) {
        const auto path = QFile::decodeName(entry->path().c_str());
        // This comes before the folder test, which would follow the link.
        if (entry->is_symlink(error))
            return std::unexpected(path);
        if (const auto name = path.mid(bundle.size() + 1); !entry->is_directory(error) && name != sealFile) {
            const auto digest = sha256OfFile(path);
            if (!digest)
                return std::unexpected(path);
            digests[name] = *digest;
        }
    }
    if (error)
        return std::unexpected(bundle);
    return digests;
}

std::optional<CodeIdentity> programIdentity(const QString& path, const std::optional<QByteArray>& digest)
{
    // The last "/Contents/" selects the innermost bundle: "/x/A.app/Contents/MacOS/tool" gives the
    // bundle "/x/A.app" and the name "Contents/MacOS/tool". The digest is passed in because a
    // running program is not always the file that now lies at the path.
    const auto cut = path.lastIndexOf("/Contents/");
    const auto bundle = path.left(cut);
    const auto seal = cut > 0 && digest ? readSeal(bundle) : nullptr;
    if (!seal)
        return std::nullopt;

    const auto name = path.mid(cut + 1);
    // A file that could not be read has no digest and so equals no entry.
    const auto listed = [&](const QString& file, const std::optional<QByteArray>& actual) {
        return seal->files.contains(file) && seal->files.at(file) == actual;
    };
    if (!seal->programIdentifiers.contains(name) || !listed(name, digest) ||
        !listed(infoFile, sha256OfFile(bundle + '/' + infoFile)))
        return std::nullopt;
    return CodeIdentity{seal->programIdentifiers.at(name), seal->identity.team};
}

std::expected<void, QString> replaceFile(const QString& path, const QByteArray& bytes)
{
    // A file that already holds these bytes is not written again. One that cannot be read compares
    // unequal and is written.
    if (readFile(path, maxSealBytes) == bytes)
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected("Cannot write " + path + '.');
    return {};
}

std::expected<Digests, QString> digestsToSeal(const QString& bundle)
{
    auto digests = digestsBelow(bundle);
    if (!digests)
        return std::unexpected(digests.error() + " is not a readable plain file.");
    return digests;
}

QString identifierOfProgram(const QString& name, const Json& info, const QString& bundleIdentifier)
{
    if (name == textAt(info, "CFBundleExecutable"))
        return bundleIdentifier;
    const auto* const named = objectAt(info, "SLProgramIdentifiers");
    return (named ? textAt(*named, name.toStdString()) : std::nullopt).value_or(bundleIdentifier + '.' + name);
}

std::expected<CodeIdentity, QString> sealOne(const QString& path, const SigningKey& key)
{
    const Bundle bundle(path);
    if (!bundle.identifier())
        return std::unexpected(path + " has no Info.plist with an identifier.");
    const CodeIdentity identity{*bundle.identifier(), teamOfPublicKey(key.publicKey())};

    Json info = bundle.info();
    info[path.endsWith(".systemextension") ? "SLSigningTeam" : "SLDeviceTeamIdentifier"] = identity.team;
    // This must come before the digests are taken, because the seal lists the digest of the
    // finished Info.plist.
    TRY(replaceFile(path + '/' + infoFile, writePropertyList(info)));

    Json files = Json::object();
    Json programs = Json::object();
    for (const auto& [name, digest] : TRY(digestsToSeal(path))) {
        files[name.toStdString()] = digest.toHex().toStdString();
        // Only files directly in a program folder count. Those of an inner bundle have a longer
        // folder path and are named in that bundle's own seal.
        if (const QFileInfo file(name); programFolders.contains(file.path()))
            programs[name.toStdString()] = identifierOfProgram(file.fileName(), info, identity.identifier);
    }
    // The signature covers exactly these bytes. They must contain no newline, because `parseSeal`
    // splits the file there.
    const auto body = toBytes(Json{{"identifier", identity.identifier},
                                   {"team", identity.team},
                                   {"publicKey", encodeBase64(key.publicKey())},
                                   {"files", files},
                                   {"programs", programs}});
    TRY(replaceFile(path + '/' + sealFile, body + '\n' + key.sign(body).toHex() + '\n'));
    return identity;
}

} // namespace

bool isTeamIdentifier(QStringView text)
{
    // Plain ranges are used because QChar's own tests for digits and capitals also accept other
    // scripts.
    return text.size() == teamCharacters &&
           std::ranges::all_of(text, [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'); });
}

QString teamOfPublicKey(QByteArrayView publicKey)
{
    // The first eight bytes of the digest are read as one number. In base 36 it has up to 13
    // characters, of which the last ten are kept; a short one is filled up with zeros, so 35 would
    // give "000000000Z".
    const auto number = sha256(publicKey).first(sizeof(quint64)).toHex().toULongLong(nullptr, 16);
    return QString::number(number, 36).toUpper().rightJustified(teamCharacters, '0').right(teamCharacters);
}

std::optional<CodeIdentity> sealedIdentity(const QString& path)
{
    const QFileInfo place(path);
    const auto resolved = place.canonicalFilePath();
    if (!place.isDir())
        return programIdentity(resolved, sha256OfFile(resolved));

    const auto seal = readSeal(resolved);
    // Comparing the whole maps finds added and removed files as well as changed ones. An error
    // from `digestsBelow` equals no map.
    if (!seal || digestsBelow(resolved) != seal->files)
        return std::nullopt;
    return seal->identity;
}

std::optional<CodeIdentity> sealedIdentity(const ProcessReading& process)
{
    // The digest must be taken before `current` is asked, or it could belong to a later process
    // with the same id.
    const auto identity = programIdentity(process.path, process.executableDigest());
    return process.current() ? identity : std::nullopt;
}

std::optional<CodeIdentity> ownSealedIdentity()
{
    // The path only locates the bundle and the entry; the digest is that of the running file, even
    // if the path now holds another.
    return programIdentity(executablePath(), sha256OfFile("/proc/self/exe"));
}

std::expected<CodeIdentity, QString> sealBundle(const QString& bundle, const SigningKey& key)
{
    const auto path = QFileInfo(bundle).canonicalFilePath();
    if (path.isEmpty())
        return std::unexpected(bundle + " does not exist.");

    QStringList nested;
    for (const auto& [name, digest] : TRY(digestsToSeal(path))) {
        // The bundle's own "Contents/Info.plist" has no slash in front and is not matched.
        // "Contents/Helpers/In.app/Contents/Info.plist" is, and leaves "Contents/Helpers/In.app".
        // An inner bundle's path is longer than that of the bundle around it, so sorting by length
        // is enough.
        if (name.endsWith('/' + infoFile))
            nested.append(path + '/' + name.chopped(infoFile.size() + 1));
    }
    // An outer seal covers the inner ones, so the deepest come first.
    std::ranges::sort(nested, std::greater(), [](const QString& inner) { return inner.size(); });
    for (const auto& inner : nested)
        TRY(sealOne(inner, key));
    return sealOne(path, key);
}

} // namespace sollerin
