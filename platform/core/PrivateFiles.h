#pragma once

#include "platform/core/FileDescriptor.h"

#include <QString>
#include <expected>

namespace sollerin {

enum class FileError {
    missing,
    // A link, another owner, a wrong mode or a wrong kind of file.
    unsafe,
    tooLarge,
    // Held by another process.
    locked,
    failed,
};

// A private folder is owned by the user, has mode 0700 and no symbolic link on its path.
bool isPrivateFolder(const QString& path);
// Makes the folder and its missing parents; an existing one is checked, never repaired.
std::expected<void, FileError> makePrivateFolder(const QString& path);

// Replaces the file as a whole with one of mode 0600, synced before it is renamed into place. Its folder must be
// private.
std::expected<void, FileError> writePrivateFile(const QString& path, QByteArrayView bytes);
// Removes the temporary copies that writers of the file left when they died before renaming them into place. Call it
// only while holding a lock that every writer of the file holds while it writes: a running writer's copy would go too.
void removeAbandonedCopies(const QString& path);
// Reads only a regular file with one link, owned by the user, with mode 0600.
std::expected<QByteArray, FileError> readPrivateFile(const QString& path, qsizetype maxBytes);

// Any regular file, such as a resource. This also serves /proc and /sys, whose files report no size.
std::expected<QByteArray, FileError> readFile(const QString& path, qsizetype maxBytes);
bool isReadableFile(const QString& path);
bool isExecutableFile(const QString& path);

// An exclusive advisory lock on a private folder itself, made if missing, taken without waiting.
std::expected<FileDescriptor, FileError> lockPrivateFolder(const QString& path);

// An exclusive advisory lock on a private file, made if missing. It is held until the descriptor closes.
std::expected<FileDescriptor, FileError> lockPrivateFile(const QString& path, Seconds wait = 0s);

} // namespace sollerin
