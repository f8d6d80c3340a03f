#pragma once

#include <QString>

namespace sollerin {

// Why a capture from the physical microphone delivered no question.
enum class MicFailure { permission, busy, route, changed, unavailable, quiet, noBuffers, continuationLimit };

// The sentence for the user.
QString message(MicFailure failure);

} // namespace sollerin
