#pragma once

#include <QStringList>

namespace sollerin {

// The whole life of the process: fixes the launch settings, then runs a headless command or the windows. Answers the
// exit status.
int enter(const QStringList& arguments);

} // namespace sollerin
