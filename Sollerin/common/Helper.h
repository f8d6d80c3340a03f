#pragma once

#include "platform/core/ChildProcess.h"

namespace sollerin {

// A child of the local runtime, not yet launched: a small fixed environment, and all streams on the null device.
Command helper(const QString& executable, const QStringList& arguments);

} // namespace sollerin
