/*
 * Builds the driver's socket path inside the private runtime folder.
 */
#pragma once

#include "platform/core/Folders.h"

namespace sollerin::driver {

inline QString socketPath()
{
    return folders::privateRuntime() + "/audio-driver.sock";
}

} // namespace sollerin::driver
