/*
 * Reads, stores and deletes secrets in the desktop's secret service through libsecret's blocking
 * calls. Each KeyringItem method works through an Exchange, which holds the search attributes and
 * a watchdog thread that cancels its calls when the time is up. The exchanges share one service
 * connection, opened on first use and dropped after a failed call, so that a later exchange
 * connects anew. An item that is locked, absent or out of reach is told apart by searching first
 * and, if nothing is found, asking whether the default keyring is open.
 */
#include "platform/security/Keyring.h"

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <QByteArrayList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Items are addressed by their bus paths. The library's item and collection objects cache whether they are locked, and
// learn of changes only through an event loop that these calls must not run.

namespace sollerin {
namespace {

using namespace std::chrono_literals;

// Covers all the calls of an exchange together, not each one.
constexpr auto callTimeLimit = 1500ms;
constexpr auto promptTimeLimit = 60s;

// The deleter is the type of a lambda without state, so the pointer needs no deleter argument. It
// is not run for null.
template <typename Type, auto release>
using Owned = std::unique_ptr<Type, decltype([](Type* owned) { release(owned); })>;
using Text = Owned<gchar, g_free>;
using Table = Owned<GHashTable, g_hash_table_unref>;
using Variant = Owned<GVariant, g_variant_unref>;
using Secret = Owned<SecretValue, secret_value_unref>;

// Takes over a null-terminated array, and frees it with its strings once they are copied. A null
// array gives an empty list.
QByteArrayList takePaths(gchar** paths)
{
    QByteArrayList list;
    for (auto* path = paths; path && *path; ++path)
        list.append(*path);
    g_strfreev(paths);
    return list;
}

// The connection to the service, kept between calls because agreeing on its session key is the slow part.
struct Connection {
    // Guards the pointer below, which is null before the first connection and after a failure.
    std::mutex mutex;
    SecretService* service = nullptr;
};

// The object is never destroyed, so a thread that is still in a call while the process exits finds
// its mutex intact.
Connection& connection()
{
    static auto* const shared = new Connection;
    return *shared;
}

struct Matches {
    QByteArrayList unlocked;
    QByteArrayList locked;
};

// The calls of one operation on one item, cancelled together when their time is up.
class Exchange {
public:
    explicit Exchange(const KeyringItem& item, std::chrono::milliseconds limit = callTimeLimit)
        : attributes_(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free))
        , watchdog_([this, limit](const std::stop_token& finished) { cancelAfter(limit, finished); })
    {
        // The keys are literals, which the table does not free. The values are copied, because the
        // UTF-8 temporaries end with the statement, and the table frees the copies.
        g_hash_table_insert(attributes_.get(), const_cast<char*>("service"), g_strdup(item.service.toUtf8()));
        g_hash_table_insert(attributes_.get(), const_cast<char*>("account"), g_strdup(item.account.toUtf8()));
    }

    // Finds items by service and account in both states. A locked item can be found by its
    // attributes, though its secret cannot be read.
    std::expected<Matches, KeyringError> search()
    {
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        if (!open() || !secret_service_search_for_dbus_paths_sync(service_.get(), nullptr, attributes_.get(),
                                                                  cancellable_.get(), &unlocked, &locked, nullptr))
            return failed();
        return Matches{takePaths(unlocked), takePaths(locked)};
    }

    // The unlocked items; some services hide the others, so an empty result counts only in an open keyring.
    std::expected<QByteArrayList, KeyringError> reachableItems()
    {
        const auto matches = search();
        if (!matches)
            return std::unexpected(matches.error());
        // One locked match is enough to answer locked, even if others are unlocked, so a caller
        // never acts on part of the matches.
        if (!matches->locked.isEmpty())
            return std::unexpected(KeyringError::locked);
        if (!matches->unlocked.isEmpty())
            return matches->unlocked;

        // Nothing was found. That means `notFound` only if the default keyring is open; otherwise
        // the reason it is not open is the answer.
        const auto collection = openCollection();
        return std::unexpected(collection ? KeyringError::notFound : collection.error());
    }

    std::expected<QByteArray, KeyringError> read()
    {
        const auto items = reachableItems();
        if (!items)
            return std::unexpected(items.error());
        // With several matches there is no telling which secret is meant, so none is returned.
        if (items->size() != 1)
            return std::unexpected(KeyringError::unavailable);

        const Secret secret(
            secret_service_get_secret_for_dbus_path_sync(service_.get(), items->first(), cancellable_.get(), nullptr));
        if (!secret)
            return failed();
        gsize size = 0;
        const auto* const bytes = secret_value_get(secret.get(), &size);
        // The bytes belong to the secret object, so they are copied before it goes. The explicit
        // size keeps any zero bytes inside.
        return QByteArray(bytes, qsizetype(size));
    }

    // Blocks while the service prompts the user, at most until the watchdog cancels. It reports
    // nothing, since a search afterwards shows whether the item was unlocked.
    void askToUnlock()
    {
        const auto matches = search();
        if (!matches || matches->locked.isEmpty())
            return;
        const gchar* paths[] = {matches->locked.first().constData(), nullptr};
        secret_service_unlock_dbus_paths_sync(service_.get(), paths, cancellable_.get(), nullptr, nullptr);
    }

    std::expected<void, KeyringError> store(const QString& label, const QByteArray& bytes)
    {
        const auto collection = openCollection();
        // Without a default keyring there is nowhere to store, which is `unavailable` here.
        // Passing on `notFound` would read as a missing item.
        if (!collection)
            return std::unexpected(collection.error() == KeyringError::locked ? KeyringError::locked
                                                                              : KeyringError::unavailable);

        const Table properties(
            g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, reinterpret_cast<GDestroyNotify>(g_variant_unref)));
        // A new variant has a floating reference. Sinking it gives the table a reference of its
        // own, which the table releases at the end.
        const auto set = [&](const char* name, GVariant* value) {
            g_hash_table_insert(properties.get(), const_cast<char*>(name), g_variant_ref_sink(value));
        };
        set("org.freedesktop.Secret.Item.Label", g_variant_new_string(label.toUtf8()));
        set("org.freedesktop.Secret.Item.Attributes", attributesVariant());

        const Secret secret(secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream"));
        // An item with the same attributes is overwritten, so storing twice does not leave two
        // matches, which `read` would refuse.
        const Text item(secret_service_create_item_dbus_path_sync(service_.get(), *collection, properties.get(),
                                                                  secret.get(), SECRET_ITEM_CREATE_REPLACE,
                                                                  cancellable_.get(), nullptr));
        if (!item)
            return failed();
        return {};
    }

    std::expected<void, KeyringError> erase()
    {
        const auto items = reachableItems();
        if (!items)
            return std::unexpected(items.error());
        // Deletes every match. If one deletion fails, those before it stay deleted.
        for (const auto& item : *items) {
            if (!secret_service_delete_item_dbus_path_sync(service_.get(), item, cancellable_.get(), nullptr))
                return failed();
        }
        return {};
    }

private:
    // The predicate is always false, so the wait ends only on a stop request or at the limit.
    // Destroying the jthread requests the stop, so a finished exchange does not sit out its time.
    // The mutex protects nothing and is there because the wait needs a lock.
    void cancelAfter(std::chrono::milliseconds limit, const std::stop_token& finished)
    {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable_any().wait_for(lock, finished, limit, [] { return false; });
        if (!finished.stop_requested())
            g_cancellable_cancel(cancellable_.get());
    }

    bool open()
    {
        auto& shared = connection();
        // Held while connecting, so threads that arrive together wait for one connection instead
        // of opening several.
        const std::scoped_lock lock(shared.mutex);
        if (!shared.service) {
            // The service's signals go to a context that nobody runs, so that they never reach the main thread.
            const Owned<GMainContext, g_main_context_unref> context(g_main_context_new());
            // libsecret and GIO deliver signals to the context that is the thread's default when
            // the proxy is made, so the push must come before opening. The pop restores the
            // thread's former context.
            g_main_context_push_thread_default(context.get());
            shared.service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                      cancellable_.get(), nullptr);
            g_main_context_pop_thread_default(context.get());
        }
        // Takes a reference of its own, so that another thread's `failed` can drop the shared one
        // while this exchange is still using the service.
        service_.reset(shared.service ? SECRET_SERVICE(g_object_ref(shared.service)) : nullptr);
        return service_ != nullptr;
    }

    // The service may have been restarted, so the next operation starts with a new session.
    std::unexpected<KeyringError> failed()
    {
        // Calls cancelled by the watchdog end here too. Exchanges already under way keep their own
        // references.
        auto& shared = connection();
        const std::scoped_lock lock(shared.mutex);
        g_clear_object(&shared.service);
        return std::unexpected(KeyringError::unavailable);
    }

    // The path of the default keyring, if there is one and it is unlocked.
    std::expected<QByteArray, KeyringError> openCollection()
    {
        if (!open())
            return failed();
        // A null path has two meanings: with an error the call failed, without one no default
        // keyring is set.
        GError* error = nullptr;
        const Text path(
            secret_service_read_alias_dbus_path_sync(service_.get(), "default", cancellable_.get(), &error));
        if (error) {
            g_error_free(error);
            return failed();
        }
        if (!path)
            return std::unexpected(KeyringError::notFound);

        auto* const proxy = G_DBUS_PROXY(service_.get());
        // Asks the service itself for the property, so the answer is the present state and not a
        // cached one. The -1 means the default timeout, and the cancellable usually ends the call
        // sooner.
        const Variant reply(g_dbus_connection_call_sync(
            g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path.get(),
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), nullptr));
        if (!reply)
            return failed();
        GVariant* value = nullptr;
        // Unpacks the inner value with a new reference, which `locked` releases.
        g_variant_get(reply.get(), "(v)", &value);
        const Variant locked(value);
        // An answer of the wrong type counts as locked, so only a clear false opens the way.
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value))
            return std::unexpected(KeyringError::locked);
        return QByteArray(path.get());
    }

    // Returns a floating reference, which the caller has to sink. The type "a{ss}" is a dictionary
    // of strings, as the service expects for an item's attributes.
    GVariant* attributesVariant() const
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        for (const char* name : {"service", "account"})
            g_variant_builder_add(&builder, "{ss}", name, g_hash_table_lookup(attributes_.get(), name));
        return g_variant_builder_end(&builder);
    }

    Owned<GCancellable, g_object_unref> cancellable_{g_cancellable_new()};
    Owned<SecretService, g_object_unref> service_;
    Table attributes_;
    // Must stay the last member. Its thread uses the cancellable, which is therefore made before
    // it, and being destroyed first it is joined before the cancellable goes.
    std::jthread watchdog_;
};

} // namespace

// A locked item exists too, so no unlocking is needed to learn this. A failed search also answers
// false.
bool KeyringItem::exists() const
{
    const auto matches = Exchange(*this).search();
    return matches && !(matches->unlocked.isEmpty() && matches->locked.isEmpty());
}

std::expected<QByteArray, KeyringError> KeyringItem::read() const
{
    return Exchange(*this).read();
}

std::expected<QByteArray, KeyringError> KeyringItem::readAskingUser() const
{
    // The unlocking has an exchange of its own with the long limit. The read then starts a new one
    // with the usual limit, so time spent at the prompt does not count against it.
    Exchange(*this, promptTimeLimit).askToUnlock();
    return read();
}

std::expected<void, KeyringError> KeyringItem::add(const QString& label, const QByteArray& secret) const
{
    Exchange exchange(*this);
    const auto items = exchange.reachableItems();
    // Any reachable item is a duplicate, and only a clear `notFound` lets the store go ahead. A
    // locked keyring must stop here, because it could hide an existing item that storing would
    // replace.
    if (items)
        return std::unexpected(KeyringError::duplicate);
    if (items.error() != KeyringError::notFound)
        return std::unexpected(items.error());
    return exchange.store(label, secret);
}

std::expected<void, KeyringError> KeyringItem::addOrReplace(const QString& label, const QByteArray& secret) const
{
    // Needs no search first, as the service replaces a matching item itself.
    return Exchange(*this).store(label, secret);
}

std::expected<void, KeyringError> KeyringItem::erase() const
{
    return Exchange(*this).erase();
}

} // namespace sollerin
