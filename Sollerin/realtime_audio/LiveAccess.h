#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/realtime_audio/LiveAllowancePanel.h"

namespace sollerin {

// Stands between the paired assistant and the monthly allowance of paid voice: it answers "gpt_live_access", opens the
// user's review, and reserves and settles the time of each session that the assistant starts. Main thread.
class LiveAccess {
public:
    // Whether a session's reservation still stands.
    using Current = std::function<bool()>;
    // Ends a session's reservation with the confirmed seconds, or with none when the usage is unknown.
    using Settle = std::function<void(std::optional<double> seconds)>;

    // Who is asking, and how the application stands.
    struct Context {
        QString client;
        QWidget* window = nullptr;
        // No other voice activity is in the way of a fresh start.
        bool idle = false;
        // The requesting process may use paid voice now.
        bool eligible = false;
        // A provider key is stored, and the user's own audio route can run.
        bool key = false;
        bool mic = false;
        // The request's circumstances still hold; asked again at every later step.
        std::function<bool()> valid;
        std::function<void()> stop;
        // The running chat voice session can hand over to a session that presents this proof.
        std::function<bool(const QString& proof)> switchReady;
        // True once the start was attempted, even if the session ended again at once.
        std::function<bool(int seconds, int extensionLimitSeconds, Current, Settle)> launch;
    };

    explicit LiveAccess(LiveAllowance store = {});

    Reply dispatch(const Json& request, const Context& context);
    // True when the sheet was shown.
    bool review(const QString& client, QWidget* window, std::function<bool()> valid);
    // Both stop a running session first, and say whether the ledger recorded the withdrawal.
    bool revoke(const QString& client, const std::function<void()>& stop);
    bool revokeAll(const std::function<void()>& stop);
    // Closes an open review without a decision.
    void cancel() { panel_.cancel(); }

    LiveAllowancePanel& panel() { return panel_; }
    // The client whose session is running.
    std::optional<QString> running() const;

private:
    struct StartRequest {
        int seconds = 0;
        int extensionLimit = 0;
        // Only for a switch from a chat voice session.
        std::optional<QString> proof;

        static std::optional<StartRequest> parse(const Json& request);
    };

    Reply receipt(const Context& context);
    QString reason(const Context& context, const LiveAllowance::Status& status) const;
    Reply configure(const Json& request, const Context& context);
    Reply start(const StartRequest& request, const Context& context);
    bool holds(const LiveAllowance::Reservation& reservation) const;
    bool withdraw(const QString& client);
    void advance();

    LiveAllowance store_;
    std::int64_t revision_ = 1;
    // For each client, what its last receipt said. A change that it has not seen makes its next request stale.
    std::map<QString, QString> last_;
    std::optional<QString> reviewing_;
    // Its receipt also tells this session's callbacks from those of an earlier one.
    std::optional<LiveAllowance::Reservation> reserved_;
    std::set<QString> failedRevocation_;
    Lifetime lifetime_;
    LiveAllowancePanel panel_;
};

} // namespace sollerin
