#pragma once

#include "Sollerin/zoom/ReceiverClient.h"

namespace sollerin {

// Reads and operates Zoom Workplace's own audio settings through accessibility. It keeps no state between calls, checks
// Zoom afresh before every press, and presses nothing once a check has failed.
class WorkplaceReceiver final : public ReceiverClient {
public:
    ReceiverRead<ReceiverUse> inspect(double until) override;
    ReceiverRead<ReceiverPair> read(const ReceiverToken& token, const ReceiverLimits& limits) override;
    ReceiverRead<void> set(ReceiverDirection direction, const QString& device, const ReceiverPair& from,
                           const ReceiverToken& token, const ReceiverLimits& limits) override;

    // "match", "different" or "unknown": the local participant's name in the meeting, read twice.
    ReceiverRead<QString> selfName(const QString& expected, double until) const;
};

} // namespace sollerin
