/*
 * Opens a connection, collects the ids of the server's factories through a registry listener,
 * restricts the connection's own permissions and gives away its socket. The order matters: the
 * list must be complete before the permissions are sent, and the server must have handled them
 * before the socket leaves.
 */
#include "platform/audio/ListingSocket.h"

#include "platform/audio/PipeWireConnection.h"

#include <pipewire/pipewire.h>

namespace sollerin {

FileDescriptor openListingSocket()
{
    const auto connection = PipeWireConnection::create();
    if (!connection)
        return {};

    // Everything becomes read-only, and the factories, through which alone streams and links are made, invisible.
    using Permissions = std::vector<pw_permission>;
    // The core keeps the execute permission, without which its methods could not be called.
    Permissions permissions = {{PW_ID_CORE, PW_PERM_R | PW_PERM_X}};
    static constexpr pw_registry_events events{
        PW_VERSION_REGISTRY_EVENTS,
        [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*) {
            if (std::string_view(type) == PW_TYPE_INTERFACE_Factory)
                static_cast<Permissions*>(data)->push_back({id, 0});
        },
        nullptr,
    };
    spa_hook listener{};
    pw_registry* registry = nullptr;
    {
        const PipeWireConnection::Lock lock(*connection);
        registry = pw_core_get_registry(connection->core(), PW_VERSION_REGISTRY, 0);
        if (!registry)
            return {};
        pw_registry_add_listener(registry, &listener, &events, &permissions);
    }
    // The listener fills `permissions` on the connection's thread during this wait, so the list is
    // read only after the listener is removed.
    const bool listed = connection->roundTrip();
    {
        const PipeWireConnection::Lock lock(*connection);
        spa_hook_remove(&listener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        // PW_ID_ANY sets the default for ids without an entry of their own.
        permissions.push_back({PW_ID_ANY, PW_PERM_R});
        pw_client_update_permissions(pw_core_get_client(connection->core()), uint32_t(permissions.size()),
                                     permissions.data());
    }
    // This second round trip confirms that the server has processed the permissions.
    if (!listed || !connection->roundTrip())
        return {};

    const PipeWireConnection::Lock lock(*connection);
    return FileDescriptor(pw_core_steal_fd(connection->core()));
}

} // namespace sollerin
