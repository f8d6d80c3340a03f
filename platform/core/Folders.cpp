/*
 * Finds the user's folders from the environment, with fixed fallbacks, and resolves symbolic links
 * so that paths can be compared as text.
 */
#include "platform/core/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace sollerin::folders {
namespace {

QString resolved(const QString& path)
{
    // Empty when the path does not exist; then it is only tidied as text.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString base(const char* variable, const QString& fallback)
{
    const QString named = qEnvironmentVariable(variable);
    // An unset or relative value falls back. The folder is made before it is resolved, as links
    // can be followed only in a path that exists.
    const QString path = named.startsWith('/') ? named : fallback;
    QDir().mkpath(path);
    return resolved(path);
}

} // namespace

QString home()
{
    if (const QString named = qEnvironmentVariable("HOME"); named.startsWith('/'))
        return resolved(named);
    const passwd* account = getpwuid(getuid());
    return resolved(account ? QFile::decodeName(account->pw_dir) : "/");
}

QString temporary()
{
    return base("TMPDIR", "/tmp");
}
QString applicationSupport()
{
    return base("XDG_DATA_HOME", home() + "/.local/share");
}
QString caches()
{
    return base("XDG_CACHE_HOME", home() + "/.cache");
}
QString configuration()
{
    return base("XDG_CONFIG_HOME", home() + "/.config");
}
QString privateRuntime()
{
    return "/tmp/sl-" + QString::number(getuid());
}
QString applications()
{
    return resolved(home() + "/Applications");
}

bool isInstalledLocation(const QString& bundlePath)
{
    // Only a direct child counts: /opt/Tool passes, /opt/tools/Tool does not. Both sides are
    // resolved, so a linked folder still matches.
    const QString parent = QFileInfo(resolved(bundlePath)).path();
    return parent == applications() || parent == resolved("/opt");
}

} // namespace sollerin::folders
