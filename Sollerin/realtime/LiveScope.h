#pragma once

#include "Sollerin/realtime/LivePlan.h"

#include <functional>

namespace sollerin {

// A running session's time, and the rules that say at each moment whether the host may speak. Times are uptime.
class LiveScope {
public:
    // `failed` means that output was allowed and still did not happen.
    enum class OutputFailure { sessionExpired, floorEnded, failed };

    static constexpr double grantSeconds = 15;

    LiveScope(LivePlan plan, double start);

    const QString& id() const { return id_; }
    int revision() const { return revision_; }
    int duration() const { return duration_; }
    bool muted() const { return muted_; }
    double start() const { return start_; }
    double deadline() const { return start_ + duration_; }
    double hardEnd() const { return start_ + plan_.ceiling(); }

    bool valid(double now) const { return !closed_ && now >= start_ && now < deadline(); }
    bool output(double now) const;
    OutputFailure outputFailure(double now) const;

    // `commit` is asked last, with the new deadline; nothing changes unless it agrees.
    bool extend(const Json& request, double now, const std::function<bool(double deadline)>& commit);
    // "mute", "interrupt", "grant" and "resume" move the floor; "stop", "roster_changed" and "privacy" close it for
    // good.
    bool change(const QString& word, double now);

private:
    LivePlan plan_;
    double start_;
    QString id_;
    int revision_ = 1;
    int duration_;
    bool closed_ = false;
    bool muted_ = false;
    std::optional<double> floorStart_;
};

} // namespace sollerin
