/*
 * Records, checks and withdraws a client's trust, kept as a random item and a record of its
 * digest. A change first marks the client as blocked, in memory and in the store, and lifts the
 * mark only when it has completed. Public methods take the one store lock; the private helpers
 * expect it to be held and do not take it themselves.
 */
#include "Sollerin/consent/MacTrust.h"

#include "platform/security/Digest.h"
#include "platform/security/Random.h"

#include <QSet>

namespace sollerin {
namespace {

constexpr qsizetype itemBytes = 32;

// The clients whose trust is being changed, or whose last change in this process did not complete.
QSet<QString> blocked;

} // namespace

const QStringList MacTrust::clients{"codex", "claude"};
// One byte long, so it cannot be mistaken for a digest, which must have sha256Bytes bytes.
const QByteArray MacTrust::withdrawing(1, '\0');

std::mutex& MacTrust::storeLock()
{
    // One lock for all instances, because they share `blocked`.
    static std::mutex lock;
    return lock;
}

MacTrust::MacTrust(Store store)
    : store_(std::move(store))
{
}

QString MacTrust::status(const QString& client)
{
    const std::scoped_lock lock(storeLock());
    return latest_ = state(client);
}

QString MacTrust::lastStatus() const
{
    const std::scoped_lock lock(storeLock());
    return latest_;
}

bool MacTrust::remember(const QString& client)
{
    const std::scoped_lock lock(storeLock());
    if (!clients.contains(client)) {
        latest_ = "invalid";
        return false;
    }

    if (block(client)) {
        // If the old item cannot be erased, the client stays blocked.
        if (!store_.erase(client)) {
            latest_ = "withdrawal_pending";
            return false;
        }
        if (grant(client)) {
            blocked.remove(client);
            latest_ = "allowed";
            return true;
        }
        // grant() may have replaced the marker before failing, so it is written again before the
        // clean-up.
        block(client);
    }
    // clear() has just set "off"; this tells a failed grant from a withdrawal. If clear() fails,
    // its "withdrawal_pending" stands.
    if (clear(client))
        latest_ = "unavailable";
    return false;
}

bool MacTrust::withdraw(const QString& client)
{
    const std::scoped_lock lock(storeLock());
    if (!clients.contains(client)) {
        latest_ = "invalid";
        return false;
    }
    block(client);
    return clear(client);
}

bool MacTrust::withdrawAll()
{
    const std::scoped_lock lock(storeLock());
    // Both clients are blocked before either is cleared, so a failure halfway leaves neither
    // allowed.
    for (const auto& client : clients)
        block(client);
    bool cleared = true;
    // Unlike &&, this still clears the second client when the first fails.
    for (const auto& client : clients)
        cleared &= clear(client);
    latest_ = cleared ? "off" : "withdrawal_pending";
    return cleared;
}

bool MacTrust::pendingWithdrawal() const
{
    const std::scoped_lock lock(storeLock());
    return std::ranges::any_of(clients, [this](const QString& client) {
        return blocked.contains(client) || store_.load(client).value_or(std::nullopt) == withdrawing;
    });
}

QString MacTrust::state(const QString& client) const
{
    if (!clients.contains(client))
        return "invalid";
    if (blocked.contains(client))
        return "withdrawal_pending";

    const auto record = store_.load(client);
    // The outer optional is empty when loading failed, the inner one when there is no record; only
    // the latter means "off".
    if (record && !*record)
        return "off";
    if (record && *record == withdrawing)
        return "withdrawal_pending";
    if (!record || (*record)->size() != sha256Bytes)
        return "unavailable";

    const auto item = store_.read(client).value_or(std::nullopt);
    return item && item->size() == itemBytes && store_.digest(client, *item) == *record ? "allowed" : "unavailable";
}

// The marker goes first, so that a change that is cut short never reads as trust in a later process.
bool MacTrust::block(const QString& client)
{
    blocked.insert(client);
    return store_.save(client, withdrawing);
}

bool MacTrust::grant(const QString& client)
{
    const auto bytes = randomBytes(itemBytes);
    // The item is read back before its digest replaces the marker, so that an incomplete grant
    // still reads as pending.
    return store_.add(client, bytes) && store_.read(client).value_or(std::nullopt) == bytes &&
           store_.save(client, store_.digest(client, bytes));
}

bool MacTrust::clear(const QString& client)
{
    // The item goes before the record: if erasing fails, the record stays, with any marker in it.
    const bool cleared = store_.erase(client) && store_.save(client, std::nullopt);
    if (cleared)
        blocked.remove(client);
    latest_ = cleared ? "off" : "withdrawal_pending";
    return cleared;
}

} // namespace sollerin
