#pragma once

#include <QString>
#include <optional>

// Where our own device components lie, and whether each is intact and sealed by the application's team.
namespace sollerin::DeviceInstallation {

QString helper();
QString ext();
QString driver();

bool valid(const QString& path, const QString& identifier, const QString& team);
// The team in Info.plist, if the application is installed and intact under it. Decided once.
const std::optional<QString>& team();

bool cameraInstalled();
bool audioInstalled();

} // namespace sollerin::DeviceInstallation
