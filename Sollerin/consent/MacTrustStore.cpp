/*
 * Keeps the stored half of the trust decisions: one keyring item and one check record in the host
 * preferences for each pair of purpose and client. Names are built from the purpose, so local
 * control and live allowance never share an entry. The keyring side needs a team, taken from the
 * application's own seal; without one, reading reports a failure and adding or erasing returns
 * false. No function here takes the lock or compares an item with its record, so callers must
 * combine the calls under `withStoreLock`.
 */
#include "Sollerin/consent/MacTrust.h"

#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "platform/security/Digest.h"

namespace sollerin {
namespace {

using Purpose = MacTrust::Store::Purpose;

const auto unavailable = std::unexpected(MacTrust::Failure::unavailable);

QString serviceOf(Purpose purpose)
{
    return purpose == Purpose::localControl ? "sollerin.private.local-control.v1"
                                            : "sollerin.private.live-allowance.v1";
}

// For client "claude" and local control this gives "local.trust.check.v1.claude". Records saved
// under another prefix are no longer found, so changing one drops what users have stored.
QString checkRecordKey(Purpose purpose, const QString& client)
{
    return (purpose == Purpose::localControl ? "local.trust.check.v1." : "live.allowance.check.v1.") + client;
}

// Apart from the ordinary settings, which people copy between computers.
Defaults& hostPreferences()
{
    return Defaults::suite("host");
}

MacTrust::Loaded loadCheckRecord(const QString& key)
{
    const auto bytes = hostPreferences().bytes(key);
    // A key that exists but yields no bytes is a failure, not an absent record, so damaged data
    // cannot pass for "never stored".
    if (!bytes && hostPreferences().contains(key))
        return unavailable;
    return bytes;
}

bool saveCheckRecord(const QString& key, const std::optional<QByteArray>& bytes)
{
    const bool stored = bytes ? hostPreferences().setBytes(key, *bytes) : hostPreferences().remove(key);
    const auto loaded = loadCheckRecord(key);
    // Removal goes through the same comparison: asked for no bytes, it succeeds only if the key is
    // now absent.
    return stored && loaded && *loaded == bytes;
}

} // namespace

const MacTrust::Backend& MacTrust::Backend::current()
{
    static const Backend backend = identify(ownSealedIdentity(), Bundle::main().identifier());
    return backend;
}

MacTrust::Backend MacTrust::Backend::identify(const std::optional<CodeIdentity>& identity,
                                              const std::optional<QString>& bundleIdentifier)
{
    // The seal, the matching bundle identifier and a well-formed team must all be there. Otherwise
    // the result has no team, which closes the keyring to the store.
    if (!identity || identity->identifier != bundleIdentifier || !isTeamIdentifier(identity->team))
        return {};
    return {identity->team};
}

MacTrust::Store MacTrust::Store::system(const Backend& backend, Purpose purpose)
{
    return {
        .purpose = purpose,
        .backend = backend,
        .load = [purpose](const QString& client) { return loadCheckRecord(checkRecordKey(purpose, client)); },
        .save =
            [purpose](const QString& client, const std::optional<QByteArray>& bytes) {
                return saveCheckRecord(checkRecordKey(purpose, client), bytes);
            },
        .vault = {.read = &KeyringItem::read,
                  .add = [](const KeyringItem& item,
                            const QByteArray& bytes) { return item.add("Sollerin local control", bytes); },
                  .erase = &KeyringItem::erase},
    };
}

// The team outlives rebuilds and updates, and keeps builds of other publishers apart.
KeyringItem MacTrust::Store::query(const QString& client) const
{
    // Team "TEAM" and local control give the service "sollerin.private.local-control.v1.TEAM". The
    // empty fallback is not reached from `read`, `add` or `erase`, which check the team first.
    return {serviceOf(purpose) + '.' + backend.team.value_or(QString()), client};
}

MacTrust::Loaded MacTrust::Store::read(const QString& client) const
{
    if (!backend.team)
        return unavailable;
    const auto bytes = vault.read(query(client));
    if (bytes)
        return *bytes;
    // Only "not found" counts as an answer. Other errors stay failures, so a keyring that cannot
    // be read is not taken for an empty one.
    if (bytes.error() == KeyringError::notFound)
        return std::nullopt;
    return unavailable;
}

bool MacTrust::Store::add(const QString& client, const QByteArray& bytes) const
{
    return backend.team && vault.add(query(client), bytes);
}

bool MacTrust::Store::erase(const QString& client) const
{
    if (!backend.team)
        return false;
    // An item that was already missing is fine. The read that follows decides: an unreadable
    // keyring gives false, because absence is then unproven.
    if (const auto erased = vault.erase(query(client)); !erased && erased.error() != KeyringError::notFound)
        return false;
    const auto left = read(client);
    return left && !*left;
}

QByteArray MacTrust::Store::digest(const QString& client, const QByteArray& bytes) const
{
    // The hash covers service, client and bytes, joined by dots, so the same bytes under another
    // client, purpose or team give a different digest.
    return sha256((query(client).service + '.' + client + '.').toUtf8() + bytes);
}

} // namespace sollerin
