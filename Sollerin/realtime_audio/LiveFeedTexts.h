#pragma once

#include "Sollerin/realtime/LivePlan.h"

namespace sollerin {

// What the user is asked to agree to, one matter to a line.
QString reviewSummary(const LivePlan& plan, const QString& client, const QString& hostName);
// What a paid plan would pass on to the assistant's chat; nothing when it passes nothing on.
std::optional<QString> relayNotice(const LivePlan& plan, const QString& client);

// One sentence on why a session stopped, then the technical words that are known. `detail` is the stop's reason or the
// provider's label, `code` and `parameter` come from the worker or the audio route.
QString failureExplanation(const QString& detail, const QString& code, const QString& parameter);

} // namespace sollerin
