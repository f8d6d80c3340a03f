#include "tests/support/main/Testing.h"

#include <QDir>

// These tests get a home of their own and no way to the developer's display, sound server or keyring.
int main(int argc, char** argv)
{
    const QTemporaryDir folder;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY",
                                 "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE"})
        qunsetenv(variable);
    for (const auto& [variable, name] : {std::pair{"HOME", "home"}, {"XDG_RUNTIME_DIR", "run"}}) {
        QDir(folder.path()).mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, folder.filePath(name).toUtf8());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("run/no-bus").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return sollerin::runTests(argc, argv);
}
