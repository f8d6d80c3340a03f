#pragma once

#include <QString>

// The camera extension as a per-user service: a copy of its bundle in the user's data folder, which the desktop starts
// at each login. The copy keeps running while the application is replaced. These calls block.
namespace sollerin::CameraService {

enum class Activation { completed, afterRestart, failed };

QString installedPath();
QString autostartEntry();

// Only a higher version of our own extension replaces an installed one.
bool replaces(const QString& offeredBundle, const QString& installedBundle);

// Installs or updates the copy from the application's bundle, and has it running.
Activation activate(const QString& team);
// Starts the installed copy if it is intact and not running, as after a login on a desktop that ignores autostart.
void launchIfEnabled();
// Stops the service and removes the copy.
void deactivate();

} // namespace sollerin::CameraService
