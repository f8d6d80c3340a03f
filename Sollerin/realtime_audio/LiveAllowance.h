#pragma once

#include "Sollerin/consent/MacTrust.h"
#include "Sollerin/realtime_audio/AllowanceLedger.h"
#include "platform/core/Clock.h"

namespace sollerin {

// The monthly allowance of paid realtime voice that the user grants each assistant client. It is a local estimate that
// governs automatic starts, and it errs on the side of the user's money: whatever is damaged, replayed or half written
// refuses spending and never gives time back. Usable from any thread.
class LiveAllowance {
public:
    using Ledger = AllowanceLedger;
    using Check = AllowanceCheck;

    static constexpr double ratePerMinuteUSD = 0.05;

    struct Status {
        bool enabled = false;
        std::int64_t limitSeconds = 0;
        std::int64_t remainingSeconds = 0;
        bool pending = false;
        // "invalid", "clock", "unavailable", "off", "ready", "exhausted", "pending" or "uncertain".
        QString reason;
        bool unlimited = false;
        std::int64_t usedSeconds = 0;
        QString period;
        std::int64_t ceilingCents = 0;
        bool adjustable = false;

        bool operator==(const Status&) const = default;
    };

    // The proof of one reserved session.
    struct Reservation {
        QString client;
        QUuid receipt;
        std::int64_t seconds = 0;
    };

    LiveAllowance();
    // `clock` gives seconds since 1970.
    LiveAllowance(MacTrust::Store store, std::function<double()> clock);

    Status status(const QString& client) const;

    // The user's grant, which sets both the limit and its ceiling.
    bool enable(const QString& client, std::int64_t monthlyCents, bool adjustable);
    // The client's own change of its limit.
    bool configure(const QString& client, std::int64_t monthlyCents);

    // The whole time counts at once, toward the present month.
    std::optional<Reservation> reserve(const QString& client, std::int64_t seconds, double rate);
    bool isCurrent(const Reservation& reservation) const;
    // Returns the unused time. Without plausible seconds it returns none, blocks further starts and answers false.
    bool settle(const Reservation& reservation, std::optional<double> confirmedSeconds);

    // Both keep the month's usage.
    bool revoke(const QString& client);
    bool revokeAll();

private:
    // Runs `body` under the store's lock and the lock that keeps a second process out.
    template <typename Result, typename Body>
    Result locked(Result fallback, Body body) const;

    // Empty when the clock gives no usable date.
    QString period() const;
    std::expected<std::optional<Check>, MacTrust::Failure> check(const QString& client) const;
    std::optional<Ledger> read(const QString& client, const Check& record) const;
    std::optional<Ledger> verified(const QString& client) const;
    // The verified ledger of this month, when it is ready for a change.
    std::optional<Ledger> ready(const QString& client) const;
    std::optional<Ledger> holding(const Reservation& reservation) const;

    bool journal(const QString& client, const Check& record) const;
    bool commit(const Ledger& ledger) const;
    bool writeBound(const Ledger& ledger, const QByteArray& bytes) const;
    bool disable(const QString& client) const;

    const MacTrust::Store store_;
    const std::function<double()> clock_;
    const QString directory_;
};

} // namespace sollerin
