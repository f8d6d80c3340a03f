/*
 * Turns a downloaded package into an application that can take the place of the installed one, and
 * looks after the cache folder shared by packages, trial extractions and rollback archives. Both
 * `approve` and `stage` go through `unpack`, the first into a throwaway cache folder, the second
 * into a hidden folder beside the host, so a release is checked in full both times. `swap` then
 * exchanges the staged bundle with the host. Nothing is remembered between calls: paths are worked
 * out again from the host and the release, and a failure comes back as false or an empty value.
 */
#include "Sollerin/maintenance/MacReleaseStorage.h"

#include "platform/archive/Archive.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Uuid.h"
#include "platform/security/Seal.h"
#include "webcam_shared/Webcam.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sollerin::MacReleaseStorage {
namespace {

constexpr auto unpackLimit = 180s;
constexpr auto archiveLimit = 180s;
constexpr auto archiveTestLimit = 120s;
// Twice the largest package: 2 * 4'294'967'296 = 8'589'934'592 bytes.
constexpr qint64 maxUnpackedBytes = 2 * MacRelease::maxSize;
const QString applicationName = "Sollerin.app";

// A path that does not exist resolves to an empty string, so it fails as well.
bool hasNoLinks(const QString& path)
{
    return QFileInfo(path).canonicalFilePath() == QDir::cleanPath(path);
}

QString stagingFolder(const QString& host)
{
    // Being in the same folder as the host normally keeps both on one file system, which the
    // exchange in `swap` needs.
    return QFileInfo(host).path() + "/.sollerin-update";
}

bool isReplaceable(const QString& host)
{
    return QFileInfo(host).fileName() == applicationName && hasNoLinks(host) && folders::isInstalledLocation(host) &&
           Bundle(host).identifier() == Webcam::appID;
}

bool holdsOnlyRelease(const QString& folder, const MacRelease& release, const ReleaseChannel& channel)
{
    const Bundle application(folder + '/' + applicationName);
    const auto next = ReleaseChannel::of(application.info());
    // Hidden entries are listed too, so a second application or a nested package makes the lists
    // differ.
    return QDir(folder).entryList({"*.app", "*.pkg"}, QDir::AllEntries | QDir::Hidden) ==
               QStringList{applicationName} &&
           sealedIdentity(application.path()) == CodeIdentity{Webcam::appID, release.team} &&
           textAt(application.info(), "CFBundleVersion") == QString::number(release.build) &&
           textAt(application.info(), "CFBundleShortVersionString") == release.version && next &&
           next->key == channel.key && next->feed == channel.feed;
}

// Nothing is unpacked before the package's signature has been checked.
bool unpack(const MacRelease& release, const ReleaseChannel& channel, const QString& host, const QString& folder)
{
    // The chain stops at the first failure, so a bad signature creates no folder. A later failure
    // can leave a partly filled one, which the caller has to remove.
    const auto file = package(release);
    return file && release.verify(*file, channel.key) && isReplaceable(host) && makePrivateFolder(folder) &&
           extractPackage(*file, folder, maxUnpackedBytes, Deadline(unpackLimit)) &&
           holdsOnlyRelease(folder, release, channel);
}

// At most seven digits and no leading zero, so the conversion cannot overflow: "previous-42.zip"
// gives 42, "previous-042.zip" gives nothing. The prefix goes into the pattern unescaped.
std::optional<qint64> buildIn(const QString& name, const QString& prefix, const QString& suffix)
{
    const auto match =
        QRegularExpression(R"(\A)" + prefix + "([1-9][0-9]{0,6})" + QRegularExpression::escape(suffix) + R"(\z)")
            .match(name);
    return match.hasMatch() ? std::optional(match.captured(1).toLongLong()) : std::nullopt;
}

} // namespace

std::optional<QString> directory()
{
    const QString folder = folders::caches() + "/sollerin.direct-updates";
    return getuid() == geteuid() && makePrivateFolder(folder) ? std::optional(folder) : std::nullopt;
}

std::optional<QString> package(const MacRelease& release)
{
    const auto folder = directory();
    return folder ? std::optional(*folder + '/' + release.packageName()) : std::nullopt;
}

bool regular(const QString& file, qint64 bytes)
{
    // `lstat` looks at the entry itself rather than at a link's target. The mask 077 covers the
    // group and other bits: mode 0600 passes, 0640 leaves 040 and fails.
    struct stat status {};
    return hasNoLinks(file) && lstat(QFile::encodeName(file), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == getuid() && status.st_nlink == 1 && (status.st_mode & 077) == 0 && status.st_size == bytes;
}

std::expected<std::optional<QString>, UpdateReason> installedTeam(const QString& host)
{
    // An unsealed bundle is a success without a team, which callers must tell apart from the error
    // below.
    if (!QFileInfo::exists(host + "/Contents/Seal"))
        return std::nullopt;
    if (const auto identity = sealedIdentity(host))
        return identity->team;
    return std::unexpected(UpdateReason::privateBuild);
}

bool approve(const MacRelease& release, const ReleaseChannel& channel, const QString& host)
{
    const auto cache = directory();
    if (!cache)
        return false;
    const QString folder = *cache + "/verify-" + newUuidText();
    // Runs on every return, also when extraction stopped halfway.
    const QScopeGuard tidy([&] { QDir(folder).removeRecursively(); });
    return unpack(release, channel, host, folder);
}

bool snapshot(const QString& host, qint64 build)
{
    // `installedTeam` is tested for an error only, so an unsealed bundle can still be archived.
    const auto cache = directory();
    if (!cache || build < 1 || !installedTeam(host))
        return false;
    const QString temporary = *cache + "/rollback-" + newUuidText() + ".zip";
    const QScopeGuard tidy([&] { QFile::remove(temporary); });
    // The archive gets its final name only once it is complete and tested, so a failed attempt
    // leaves an earlier archive of the same build as it was.
    return writeZip(host, temporary, Deadline(archiveLimit)) && testZip(temporary, Deadline(archiveTestLimit)) &&
           rename(QFile::encodeName(temporary),
                  QFile::encodeName(*cache + "/previous-" + QString::number(build) + ".zip")) == 0;
}

void cleanManagedCache(qint64 build)
{
    const auto cache = directory();
    if (!cache)
        return;
    // Ordered by build, so the loop at the end removes the oldest first. With `build` 50, archives
    // 48 and 49 lose 48, archive 50 is left alone, package 50 goes and package 51 stays.
    std::map<qint64, QString> olderSnapshots;
    for (const QFileInfo& entry : QDir(*cache).entryInfoList(QDir::Files)) {
        if (!regular(entry.filePath(), entry.size()))
            continue;
        if (const auto kept = buildIn(entry.fileName(), "previous-", ".zip"); kept && *kept < build)
            olderSnapshots.emplace(*kept, entry.filePath());
        else if (const auto packed = buildIn(entry.fileName(), "Sollerin-", "-arm64.dmg"); packed && *packed <= build)
            QFile::remove(entry.filePath());
    }
    while (olderSnapshots.size() > 1)
        QFile::remove(olderSnapshots.extract(olderSnapshots.begin()).mapped());
}

FileDescriptor lockStaging()
{
    const auto cache = directory();
    return cache ? lockPrivateFolder(*cache).value_or(FileDescriptor()) : FileDescriptor();
}

bool stage(const MacRelease& release, const ReleaseChannel& channel, const QString& host)
{
    discardStaged(host);
    if (unpack(release, channel, host, stagingFolder(host))) {
        const FileDescriptor folder(open(QFile::encodeName(stagingFolder(host)), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Flushes the file system before `swap` can make these files the installed application;
        // otherwise a power loss could leave it incomplete. If the folder could not be opened,
        // this call fails too.
        if (syncfs(folder.get()) == 0)
            return true;
    }
    discardStaged(host);
    return false;
}

bool swap(const QString& host)
{
    // Both paths must exist. Afterwards the previous application lies in the staging folder until
    // `discardStaged` removes it.
    return renameat2(AT_FDCWD, QFile::encodeName(stagingFolder(host) + '/' + applicationName), AT_FDCWD,
                     QFile::encodeName(host), RENAME_EXCHANGE) == 0;
}

void discardStaged(const QString& host)
{
    if (isPrivateFolder(stagingFolder(host)))
        QDir(stagingFolder(host)).removeRecursively();
}

void discardAbandoned(const QString& host)
{
    // The lock is held until the removal is done. If another copy has it, the descriptor is empty
    // and the folder stays.
    if (const auto lock = QFileInfo::exists(stagingFolder(host)) ? lockStaging() : FileDescriptor())
        discardStaged(host);
}

} // namespace sollerin::MacReleaseStorage
