/*
 * Reads, writes and locks files that belong to the current user alone. Checks on a file are made
 * on the open descriptor, so that a path swapped in the meantime cannot change what was checked.
 * Writing goes through a temporary copy in the same folder, which is then renamed over the target.
 * Locks are advisory and live as long as the returned descriptor, so the caller must keep it.
 */
#include "platform/core/PrivateFiles.h"

#include "platform/core/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sollerin {
namespace {

// Includes the setuid, setgid and sticky bits, so a folder with mode 02700 does not pass for 0700.
constexpr mode_t permissionBits = 07777;

std::expected<FileDescriptor, FileError> openRegular(const QString& path, int flags)
{
    // Without O_NONBLOCK, a FIFO in the file's place would hang the open.
    FileDescriptor file(open(QFile::encodeName(path), flags | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!file)
        return std::unexpected(errno == ENOENT  ? FileError::missing
                               : errno == ELOOP ? FileError::unsafe
                                                : FileError::failed);
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::unexpected(FileError::unsafe);
    return file;
}

// Adds to the regular-file check that the last path component is no link, and that there is one
// hard link, the right owner and exactly mode 0600; 0640 and 0400 are both refused. An error from
// opening is passed on as it is.
std::expected<FileDescriptor, FileError> openPrivate(const QString& path, int flags)
{
    auto file = openRegular(path, flags | O_NOFOLLOW);
    struct stat status {};
    if (file && (fstat(file->get(), &status) != 0 || status.st_nlink > 1 || status.st_uid != getuid() ||
                 (status.st_mode & permissionBits) != 0600))
        return std::unexpected(FileError::unsafe);
    return file;
}

std::expected<QByteArray, FileError> contents(const std::expected<FileDescriptor, FileError>& file, qsizetype maxBytes)
{
    if (!file)
        return std::unexpected(file.error());
    if (auto bytes = readToEnd(file->get(), maxBytes))
        return std::move(*bytes);
    // The read offset tells the two failures apart: past maxBytes the file was too large,
    // otherwise reading itself failed.
    return std::unexpected(lseek(file->get(), 0, SEEK_CUR) > maxBytes ? FileError::tooLarge : FileError::failed);
}

// A file's temporary copies are named after it, so that its own writers can tell them from those of its neighbours.
QString temporaryPrefix(const QString& path)
{
    return '.' + QFileInfo(path).fileName() + '.';
}
constexpr QLatin1StringView temporarySuffix(".tmp");

bool isRegularWithAccess(const QString& path, int mode)
{
    return QFileInfo(path).isFile() && access(QFile::encodeName(path), mode) == 0;
}

} // namespace

// lstat judges the last component without following it, and the canonical path differs if a link
// sits higher up. A relative path is refused too, because the canonical one is absolute.
bool isPrivateFolder(const QString& path)
{
    struct stat status {};
    return lstat(QFile::encodeName(path), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
           (status.st_mode & permissionBits) == 0700 && QFileInfo(path).canonicalFilePath() == QDir::cleanPath(path);
}

// Recurses up to the nearest existing parent and makes folders on the way back. That existing
// parent is not checked for owner or mode, so a private folder may lie in an ordinary one; the
// comparison with the path ends the recursion at the root.
std::expected<void, FileError> makePrivateFolder(const QString& path)
{
    if (const QString parent = QFileInfo(path).path(); !QFileInfo::exists(parent) && parent != path) {
        if (const auto made = makePrivateFolder(parent); !made)
            return made;
    }
    // An existing entry is no error here, since another process may have just made it; the check
    // below decides whether it is acceptable.
    if (mkdir(QFile::encodeName(path), 0700) != 0 && errno != EEXIST)
        return std::unexpected(FileError::failed);
    if (!isPrivateFolder(path))
        return std::unexpected(FileError::unsafe);
    return {};
}

std::expected<void, FileError> writePrivateFile(const QString& path, QByteArrayView bytes)
{
    const QString folder = QFileInfo(path).path();
    if (!isPrivateFolder(folder))
        return std::unexpected(QFileInfo::exists(folder) ? FileError::unsafe : FileError::missing);

    // The copy lies beside its target because rename cannot cross file systems. The new UUID keeps
    // concurrent writers from sharing a copy.
    const QByteArray temporary =
        QFile::encodeName(folder + '/' + temporaryPrefix(path) + newUuidText() + temporarySuffix);
    const FileDescriptor file(open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // The order matters: fchmod restores bits that the umask may have cleared, and fsync comes
    // before the rename so that a crash cannot leave the name on unwritten data. If a step up to
    // the rename fails, the old file is still in place.
    if (!file || fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), bytes) || fsync(file.get()) != 0 ||
        rename(temporary, QFile::encodeName(path)) != 0) {
        unlink(temporary);
        return std::unexpected(FileError::failed);
    }
    return {};
}

void removeAbandonedCopies(const QString& path)
{
    const QDir folder = QFileInfo(path).dir();
    const QString prefix = temporaryPrefix(path);
    // Hidden entries must be listed, as the copies' names begin with a dot.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The middle must be a UUID. For a file "state", the neighbour's copy
        // ".state.json.<uuid>.tmp" also has the prefix ".state.", but leaves "json.<uuid>", which
        // is none.
        if (name.startsWith(prefix) && name.endsWith(temporarySuffix) &&
            parseUuid(name.sliced(prefix.size()).chopped(temporarySuffix.size())))
            unlink(QFile::encodeName(folder.filePath(name)));
    }
}

std::expected<QByteArray, FileError> readPrivateFile(const QString& path, qsizetype maxBytes)
{
    return contents(openPrivate(path, O_RDONLY), maxBytes);
}

std::expected<QByteArray, FileError> readFile(const QString& path, qsizetype maxBytes)
{
    return contents(openRegular(path, O_RDONLY), maxBytes);
}

bool isReadableFile(const QString& path)
{
    return isRegularWithAccess(path, R_OK);
}
bool isExecutableFile(const QString& path)
{
    return isRegularWithAccess(path, X_OK);
}

std::expected<FileDescriptor, FileError> lockPrivateFolder(const QString& path)
{
    // The ownership checks use the real user id, while new files get the effective one, so the two
    // must agree.
    if (getuid() != geteuid())
        return std::unexpected(FileError::unsafe);
    if (const auto made = makePrivateFolder(path); !made)
        return std::unexpected(made.error());

    const QByteArray name = QFile::encodeName(path);
    FileDescriptor folder(open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder || flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(errno == EWOULDBLOCK ? FileError::locked : FileError::failed);

    // A lock on a folder that has been replaced meanwhile would keep nobody out.
    struct stat locked {};
    struct stat named {};
    if (fstat(folder.get(), &locked) != 0 || lstat(name, &named) != 0 || locked.st_dev != named.st_dev ||
        locked.st_ino != named.st_ino || !isPrivateFolder(path))
        return std::unexpected(FileError::unsafe);
    return folder;
}

// Tries at least once, then every 2 ms until the deadline. If the file stays held the answer is
// locked; other flock errors end the wait at once.
std::expected<FileDescriptor, FileError> lockPrivateFile(const QString& path, Seconds wait)
{
    auto file = openPrivate(path, O_RDWR | O_CREAT);
    const Deadline deadline(wait);
    while (file && flock(file->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || deadline.hasPassed())
            return std::unexpected(errno == EWOULDBLOCK ? FileError::locked : FileError::failed);
        std::this_thread::sleep_for(2ms);
    }
    return file;
}

} // namespace sollerin
