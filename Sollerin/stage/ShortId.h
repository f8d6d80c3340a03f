#pragma once

#include "platform/core/Uuid.h"

namespace sollerin {

// Names a stage or a previewed picture: sixteen of "0" to "9" and "A" to "F".
inline QString newShortId()
{
    return newUuidText().remove('-').left(16);
}

} // namespace sollerin
