/*
 * Builds a LiveAllowance whose storage callbacks work on two maps: items stands for the keyring
 * and checks for the separately stored check entries. Allowances made from the same store share
 * its contents, clock and faults, so a test can change one side and watch the other.
 */
#pragma once

#include "Sollerin/realtime_audio/LiveAllowance.h"

#include <QDateTime>

namespace sollerin {

// The keyring and the preferences of an allowance in memory, with a clock and faults that a test controls.
struct MemoryStore {
    std::map<QString, QByteArray> items;
    std::map<QString, QByteArray> checks;
    // Every write after these fails, as if the process had died there.
    int writesLeft = 1'000'000;
    bool keyringLocked = false;
    QDate today{2026, 3, 15};

    // The callbacks hold a pointer to this store, so it must outlive the allowance and must not be
    // moved.
    LiveAllowance allowance()
    {
        using Done = std::expected<void, KeyringError>;
        const auto refused = std::unexpected(KeyringError::locked);
        auto store = MacTrust::Store::system({"TEAM012345"}, MacTrust::Store::Purpose::liveAllowance);
        store.load = [this](const QString& client) {
            return checks.contains(client) ? std::optional(checks[client]) : std::nullopt;
        };
        store.save = [this](const QString& client, const std::optional<QByteArray>& bytes) {
            // Draws on the same count of writes as the keyring, but ignores keyringLocked.
            if (writesLeft-- <= 0)
                return false;
            checks[client] = bytes.value();
            return true;
        };
        store.vault.read = [=, this](const KeyringItem& item) -> std::expected<QByteArray, KeyringError> {
            if (keyringLocked || !items.contains(item.account))
                return keyringLocked ? refused : std::unexpected(KeyringError::notFound);
            return items[item.account];
        };
        store.vault.add = [=, this](const KeyringItem& item, const QByteArray& bytes) -> Done {
            // A locked keyring refuses first and uses up no write.
            if (keyringLocked || writesLeft-- <= 0)
                return refused;
            items[item.account] = bytes;
            return {};
        };
        store.vault.erase = [=, this](const KeyringItem& item) -> Done {
            if (keyringLocked || writesLeft-- <= 0)
                return refused;
            items.erase(item.account);
            return {};
        };
        return {store, [this] { return double(today.startOfDay(Qt::UTC).toSecsSinceEpoch()); }};
    }
};

} // namespace sollerin
