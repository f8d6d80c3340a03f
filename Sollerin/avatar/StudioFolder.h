#pragma once

#include <QString>

namespace sollerin {

// The resource folder that holds the character page and the lip-sync script.
QString studioFolder();
// Whether this installation can animate a host at all, in 2D or 3D.
bool studioAvailable();

} // namespace sollerin
