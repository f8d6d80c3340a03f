#pragma once

#include "Sollerin/realtime/LivePlan.h"
#include "Sollerin/voices/HostProfile.h"

namespace sollerin {

// Carries one switch of the host's profile from its request to the one moment, agreed with the worker, at which the
// new identity takes over. It also knows with which voice the session speaks.
class LiveProfileChange {
public:
    enum class State { idle, preparing, waiting, applying, reconnecting, applied, cancelled, failed, expired };
    static constexpr auto stateWords = words<State>({{State::idle, "idle"},
                                                     {State::preparing, "preparing"},
                                                     {State::waiting, "waiting"},
                                                     {State::applying, "applying"},
                                                     {State::reconnecting, "reconnecting"},
                                                     {State::applied, "applied"},
                                                     {State::cancelled, "cancelled"},
                                                     {State::failed, "failed"},
                                                     {State::expired, "expired"}});

    // `uncertain`: the worker answered the turn in a way that leaves its identity unknown.
    enum class Response { apply, ignore, waiting, failed, uncertain };

    struct Request {
        HostProfile profile;
        // "adaptive", "provider", "local" or "reconnect".
        QString mode;
        std::optional<QString> context;
        double now = 0;
        // The session's end.
        double end = 0;
        int timeoutSeconds = 30;
    };

    struct Pending {
        HostProfile target;
        bool localVoice = false;
        bool reconnect = false;
        bool contextAllowed = false;
        bool contextSupplied = false;
        // By when the turn must have been sent.
        double deadline = 0;
        std::optional<QString> context;
        bool warm = false;
        // Present once it was sent; the worker must then accept before `ackEnd`.
        std::optional<QString> turn;
        double ackEnd = 0;
        std::optional<double> quietSince;
    };

    // Whether the profile has a voice of its own that can stand in for the provider's.
    static bool hasLocalVoice(const HostProfile& profile);

    void begin(const HostProfile& profile, const QString& providerVoice, bool local);
    bool enqueue(const Request& request, const LivePlan& plan);
    // The target's avatar and voice are prepared.
    void warm(const HostProfile& profile);
    void disturb();
    // The message for the worker, once it has been quiet for `delay` seconds.
    std::optional<Json> next(double now, bool quiet, double delay);
    // After `apply` the switch is no longer pending: read its target first.
    Response receive(const Json& message, double now);
    bool timedOut(double now) const { return pending_ && now >= (committed() ? pending_->ackEnd : pending_->deadline); }
    // Answers the target of the switch that was dropped.
    std::optional<HostProfile> discard(State outcome);

    const std::optional<Pending>& pending() const { return pending_; }
    std::optional<HostProfile> target() const { return pending_ ? std::optional(pending_->target) : std::nullopt; }
    bool committed() const { return pending_ && pending_->turn; }
    bool reconnecting() const { return state_ == State::reconnecting; }
    State state() const { return state_; }
    int revision() const { return revision_; }
    const QString& voice() const { return voice_; }
    const QString& providerVoice() const { return providerVoice_; }
    bool local() const { return local_; }
    bool contextUsed() const { return contextUsed_; }
    int switches() const { return switches_; }

private:
    bool acceptanceFits(const Json& message) const;
    void complete(bool contextUsed);

    std::optional<Pending> pending_;
    State state_ = State::idle;
    int revision_ = 1;
    QString voice_;
    QString providerVoice_;
    std::optional<LocalHost> providerHost_;
    bool contextUsed_ = false;
    bool local_ = false;
    int switches_ = 0;
};

} // namespace sollerin
