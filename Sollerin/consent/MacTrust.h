#pragma once

#include "platform/security/Keyring.h"
#include "platform/security/Seal.h"

#include <functional>
#include <mutex>

namespace sollerin {

// Which assistant clients the user trusts on this computer without being asked again. A client is trusted only while a
// random keyring item and its digest in the preferences agree, and the two are written in an order that no
// interruption can turn into trust. Usable from any thread.
class MacTrust {
public:
    enum class Failure { unavailable };
    // No bytes means that there is no such record.
    using Loaded = std::expected<std::optional<QByteArray>, Failure>;

    // Whose keyring items these are. Without a team, no keyring may be used.
    struct Backend {
        std::optional<QString> team;

        // Decided once, from the seal of the running application.
        static const Backend& current();
        static Backend identify(const std::optional<CodeIdentity>& identity,
                                const std::optional<QString>& bundleIdentifier);

        bool operator==(const Backend&) const = default;
    };

    // One keyring item and one check record for each client. It takes no lock: run each whole sequence of calls under
    // `withStoreLock`.
    struct Store {
        enum class Purpose { localControl, liveAllowance };

        // The store's only contact with the system, so that a test can stand in for it.
        struct Vault {
            std::function<std::expected<QByteArray, KeyringError>(const KeyringItem&)> read;
            std::function<std::expected<void, KeyringError>(const KeyringItem&, const QByteArray&)> add;
            std::function<std::expected<void, KeyringError>(const KeyringItem&)> erase;
        };

        static Store system(const Backend& backend, Purpose purpose);

        Purpose purpose;
        Backend backend;
        // The client's check record. Saving no bytes removes it; true only when it reads back as asked.
        std::function<Loaded(const QString& client)> load;
        std::function<bool(const QString& client, const std::optional<QByteArray>& bytes)> save;
        Vault vault;

        KeyringItem query(const QString& client) const;
        Loaded read(const QString& client) const;
        // Does not read the item back.
        bool add(const QString& client, const QByteArray& bytes) const;
        // True when no item of the client is left.
        bool erase(const QString& client) const;
        // Binds a check record to an item's bytes, its service and its client.
        QByteArray digest(const QString& client, const QByteArray& bytes) const;
    };

    static const QStringList clients;
    // The check record of a change that was begun and not finished.
    static const QByteArray withdrawing;

    // The lock is not recursive.
    template <typename Body>
    static auto withStoreLock(Body body)
    {
        const std::scoped_lock lock(storeLock());
        return body();
    }

    explicit MacTrust(Store store = Store::system(Backend::current(), Store::Purpose::localControl));

    bool allowed(const QString& client) { return status(client) == "allowed"; }
    // "allowed", "off", "invalid", "withdrawal_pending" or "unavailable".
    QString status(const QString& client);
    // The state word of the last operation.
    QString lastStatus() const;

    bool remember(const QString& client);
    // True when no trace of the trust is left.
    bool withdraw(const QString& client);
    bool withdrawAll();
    bool pendingWithdrawal() const;

private:
    static std::mutex& storeLock();

    QString state(const QString& client) const;
    bool block(const QString& client);
    bool grant(const QString& client);
    bool clear(const QString& client);

    const Store store_;
    QString latest_ = "off";
};

} // namespace sollerin
