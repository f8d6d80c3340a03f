#pragma once

#include "platform/core/Clock.h"

#include <QString>

// All of these stream, block, and give up at the deadline.
namespace sollerin {

// Unpacks a tar archive, plain or gzipped, into an existing empty folder. Only folders and regular files are made: a
// link, a device, a repeated name, or a path that is absolute or holds ".." fails the whole archive, and so does more
// than `maxBytes` of content. After a failure the folder may hold part of the archive.
bool extractPackage(const QString& package, const QString& folder, qint64 maxBytes, const Deadline& deadline);

// Writes the folder, under its own name, into a new zip file with mode 0600.
bool writeZip(const QString& folder, const QString& zip, const Deadline& deadline);
// Reads every entry and checks it against its checksum.
bool testZip(const QString& zip, const Deadline& deadline);

} // namespace sollerin
