/*
 * Opens and shares the connection to the accessibility bus, and turns blocking D-Bus calls into a
 * value or one of two failures. The address comes from the environment or, failing that, from a
 * question to the session bus. The process lookup goes through the same call and remembers its
 * successful answers.
 */
#include "platform/access/AccessBus.h"

namespace sollerin {
namespace {

constexpr std::chrono::milliseconds addressTimeout{1000};

QByteArray busAddress()
{
    if (auto address = qgetenv("AT_SPI_BUS_ADDRESS"); !address.isEmpty())
        return address;
    // AccessBus takes over this reference and drops it at the end of the question. An empty result
    // means that no address was found.
    auto* const session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session)
        return {};
    const auto answer = AccessBus(session).call({"org.a11y.Bus", "/org/a11y/bus"}, "org.a11y.Bus", "GetAddress",
                                                nullptr, "(s)", addressTimeout);
    return answer ? (*answer)[0].bytes() : QByteArray();
}

// Tells a peer that lacks the feature from one that is gone or too slow. Invalid arguments belong
// here because GDBus answers so when asked for a property that it doesn't know.
bool meansUnsupported(const GError* error)
{
    for (const int code : {G_DBUS_ERROR_UNKNOWN_METHOD, G_DBUS_ERROR_UNKNOWN_INTERFACE, G_DBUS_ERROR_UNKNOWN_PROPERTY,
                           G_DBUS_ERROR_INVALID_ARGS, G_DBUS_ERROR_NOT_SUPPORTED}) {
        if (g_error_matches(error, G_DBUS_ERROR, code))
            return true;
    }
    return false;
}

} // namespace

// Takes over the caller's reference without adding one; copies share it, and the last one releases
// it.
BusValue::BusValue(GVariant* owned)
    : value_(owned, g_variant_unref)
{
}

std::shared_ptr<AccessBus> AccessBus::shared()
{
    static std::mutex mutex;
    // Never destroyed: a worker may still be reading while the process exits.
    static auto& bus = *new std::shared_ptr<AccessBus>;

    // The lock is held while connecting, so threads that arrive together wait for one connection
    // instead of opening several.
    const std::scoped_lock lock(mutex);
    if (bus && !g_dbus_connection_is_closed(bus->connection_.get()))
        return bus;

    const auto address = busAddress();
    // Both flags are needed for a bus: one has us authenticate as the client, the other sends the
    // Hello that gives us a unique name.
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    auto* const connection =
        address.isEmpty() ? nullptr : g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
    // A failure leaves the pointer null, so the next caller tries again. Holders of a closed
    // connection keep it until they let go.
    bus = connection ? std::make_shared<AccessBus>(connection) : nullptr;
    return bus;
}

AccessBus::AccessBus(GDBusConnection* owned)
    : connection_(owned, g_object_unref)
{
}

AccessBus::Answer AccessBus::call(const BusObject& object, const char* interface, const char* method,
                                  GVariant* arguments, const char* answerType, std::chrono::milliseconds timeout) const
{
    // Names come from other applications, and the library asserts on a malformed one.
    if (!g_dbus_is_name(object.owner)) {
        // New arguments are floating, and the D-Bus call would have consumed them. Sinking and
        // releasing them here keeps the rule that a caller gives its arguments away whatever the
        // result.
        if (arguments)
            g_variant_unref(g_variant_ref_sink(arguments));
        return std::unexpected(Failure::failed);
    }

    GError* error = nullptr;
    auto* const answer = g_dbus_connection_call_sync(connection_.get(), object.owner, object.path, interface, method,
                                                     arguments, G_VARIANT_TYPE(answerType), G_DBUS_CALL_FLAGS_NONE,
                                                     int(timeout.count()), nullptr, &error);
    if (answer)
        return BusValue(answer);
    const auto failure = meansUnsupported(error) ? Failure::unsupported : Failure::failed;
    g_clear_error(&error);
    return std::unexpected(failure);
}

Accessed<pid_t> AccessBus::processOf(const QByteArray& owner, std::chrono::milliseconds timeout)
{
    // Only unique names such as :1.42 may be remembered; a well-known name can pass to another
    // process.
    if (!g_dbus_is_unique_name(owner))
        return std::unexpected(AccessError::failed);

    // Held during the question as well, so a second caller may wait for the first one's time-out.
    // Failures aren't stored and are asked again.
    const std::scoped_lock lock(mutex_);
    if (const auto known = processes_.find(owner); known != processes_.end())
        return known->second;
    const auto answer = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", owner.constData()), "(u)", timeout);
    if (!answer)
        return std::unexpected(AccessError::failed);
    return processes_[owner] = pid_t(g_variant_get_uint32((*answer)[0].get()));
}

} // namespace sollerin
