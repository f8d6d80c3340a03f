#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/realtime/LiveTuning.h"
#include "platform/core/Defaults.h"

#include <expected>

namespace sollerin {

// Keeps the realtime tuning and one favourite across launches. Main thread.
class LivePreferences {
public:
    // Asked only when the tuning would differ; false leaves everything as it is.
    using Veto = std::function<bool(const LiveTuning&)>;

    explicit LivePreferences(Defaults& defaults);

    const LiveTuning& current() const { return current_; }

    // "status", "configure", "reset", "save" and "restore". `running` is only reported back.
    Reply dispatch(const Json& request, bool running, const Veto& change);

private:
    std::expected<LiveTuning, Refusal> outcome(const QString& action, const Json& request);
    Reply status(bool running) const;

    Defaults& defaults_;
    LiveTuning current_;
    std::optional<LiveTuning> favorite_;
    std::int64_t revision_ = 1;
};

} // namespace sollerin
