#pragma once

#include <QString>

// The user's folders, as absolute paths with no trailing slash. Each is made if it is missing and has its symbolic
// links resolved, so that the private-file rules can refuse any link below it.
namespace sollerin::folders {

QString home();
QString temporary();
// $XDG_DATA_HOME, $XDG_CACHE_HOME and $XDG_CONFIG_HOME, or their defaults.
QString applicationSupport();
QString caches();
QString configuration();
// "/tmp/sl-" and the user id. It is not made here: use `makePrivateFolder`, which also checks it.
QString privateRuntime();
// ~/Applications, where an install goes. It is not made here.
QString applications();
// Whether the bundle lies directly in ~/Applications or /opt.
bool isInstalledLocation(const QString& bundlePath);

} // namespace sollerin::folders
