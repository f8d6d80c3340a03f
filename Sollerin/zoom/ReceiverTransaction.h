#pragma once

#include "Sollerin/zoom/ReceiverClient.h"

#include <set>

namespace sollerin {

// What a switch did, kept until its restoration.
struct ReceiverPlan {
    ReceiverToken token;
    ReceiverPair original;
    // As last read back after a change.
    ReceiverPair confirmed;
    // Switched by us and not restored yet.
    std::set<ReceiverDirection> owned;
};

struct ReceiverResult {
    // Holds confirmed changes only, also after a failure.
    std::optional<ReceiverPlan> plan;
    std::optional<ReceiverFailure> error;
};

// One switch of Zoom's devices to the BlackHole pair, or one restoration. It believes no press until a read confirms
// it, and never retries or undoes anything. Runs on the receiver queue.
class ReceiverTransaction {
public:
    ReceiverTransaction(ReceiverClient& client, std::function<double()> clock, ReceiverLimits limits);

    ReceiverResult perform(const std::optional<ReceiverPlan>& restoring);

private:
    ReceiverRead<void> run(const std::optional<ReceiverPlan>& lease, std::optional<ReceiverPlan>& achieved);
    ReceiverRead<void> change(ReceiverPlan& plan, ReceiverDirection direction, const QString& device);
    ReceiverRead<void> confirm(const ReceiverToken& token, const ReceiverPair& wanted);
    ReceiverRead<void> expectPair(const ReceiverToken& token, const ReceiverPair& wanted);
    ReceiverRead<ReceiverToken> idle(const std::optional<ReceiverToken>& expected);
    ReceiverRead<void> inTime() const;

    ReceiverClient& client_;
    std::function<double()> clock_;
    ReceiverLimits limits_;
};

} // namespace sollerin
