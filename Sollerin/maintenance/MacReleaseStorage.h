#pragma once

#include "Sollerin/maintenance/MacRelease.h"
#include "platform/core/FileDescriptor.h"

// Everything that updating does on disk. These calls block and fail closed. `host` is the installed bundle.
namespace sollerin::MacReleaseStorage {

// The private cache folder, checked afresh on every call.
std::optional<QString> directory();
std::optional<QString> package(const MacRelease& release);
// A regular file of that size, with one link, that only the user can reach and no symbolic link leads to.
bool regular(const QString& file, qint64 bytes);

// None for a bundle that was never sealed; `privateBuild` when its seal does not hold.
std::expected<std::optional<QString>, UpdateReason> installedTeam(const QString& host);

// Whether the cached package may replace `host`: it holds one intact application of the release's team, build and
// version, which stays on the same feed and key.
bool approve(const MacRelease& release, const ReleaseChannel& channel, const QString& host);
// Keeps a copy of the running application to go back to.
bool snapshot(const QString& host, qint64 build);
// Removes the packages that are no newer than `build`, and all but the latest snapshot older than it.
void cleanManagedCache(qint64 build);

// Hold this from `stage` to `swap`, or another running copy could empty the staged application after its check. Closed
// when somebody else has it.
FileDescriptor lockStaging();
// Unpacks and checks the release beside `host`, and gets it onto the disk. `host` itself is not touched.
bool stage(const MacRelease& release, const ReleaseChannel& channel, const QString& host);
// Exchanges the staged application and `host` in one step, so that `host` is always one of the two, whole.
bool swap(const QString& host);
void discardStaged(const QString& host);
// Removes what an install that was killed has left beside `host`.
void discardAbandoned(const QString& host);

} // namespace sollerin::MacReleaseStorage
