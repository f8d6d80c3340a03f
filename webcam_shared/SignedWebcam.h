#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// The application, the link and the extension trust each other only as intact code sealed by one team.
namespace sollerin::SignedWebcam {

// Whether the process runs that one of the three components, sealed by that team.
bool accepts(pid_t pid, const QString& identifier, const QString& team);
// Our own team, if we are that component.
std::optional<QString> runningTeam(const QString& identifier);

} // namespace sollerin::SignedWebcam
