#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <limits>
#include <optional>

namespace sollerin {

// One client's allowance of paid voice, as it is stored in the keyring. Amounts are US cents, where 0 means no limit.
struct AllowanceLedger {
    enum class Phase {
        off,
        ready,
        // One session is reserved and has not been settled.
        pending,
        // That session ended without confirmed usage, so all of it stays counted.
        uncertain,
    };

    static constexpr std::int64_t minSessionSeconds = 60;
    static constexpr std::int64_t maxSessionSeconds = 7'200;
    static constexpr std::int64_t maxUsedSeconds = std::numeric_limits<std::int64_t>::max() - maxSessionSeconds;
    static constexpr std::int64_t secondsPerCent = 12;
    static constexpr std::int64_t maxCents = 100'000;

    QString client;
    // The UTC month, as in "2026-03".
    QString period;
    // Seconds, the reserved ones included.
    std::int64_t used = 0;
    // What the user allowed, and the limit in force, which the client may move below that when `adjustable`.
    std::int64_t ceiling = 0;
    std::int64_t cents = 0;
    bool adjustable = false;
    Phase phase = Phase::off;
    std::int64_t reserved = 0;
    QUuid nonce = QUuid::createUuid();

    static bool validMonth(const QString& text);
    // No limit, or whole dollars up to a thousand.
    static bool validAmount(std::int64_t cents);
    // Only a valid ledger of that client.
    static std::optional<AllowanceLedger> decode(const QByteArray& bytes, const QString& client);
    // Nothing for a ledger that is not valid.
    std::optional<QByteArray> encode() const;

    bool valid() const;
    bool unsettled() const { return phase == Phase::pending || phase == Phase::uncertain; }
    QString phaseWord() const;
    // A later month begins with nothing used, unless a session of the old one is still open.
    void rollOver(const QString& month);
};

// What binds a stored ledger to its last verified write. It lies in the preferences, apart from the keyring.
struct AllowanceCheck {
    QString period;
    std::int64_t used = 0;
    // None while a write is under way, and after one that did not finish.
    std::optional<QByteArray> digest;

    static std::optional<AllowanceCheck> decode(const QByteArray& bytes);
    QByteArray encode() const;
};

} // namespace sollerin
