#include "platform/audio/AudioServer.h"

#include "platform/audio/PipeWireConnection.h"
#include "platform/audio/ServerObjects.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/param.h>
#include <spa/pod/iter.h>

#include <filesystem>
#include <mutex>
#include <set>

namespace sollerin {
namespace {

using Properties = ServerObjects::Properties;

Properties toProperties(const spa_dict* dictionary)
{
    Properties properties;
    for (uint32_t index = 0; dictionary && index < dictionary->n_items; ++index) {
        if (const spa_dict_item& item = dictionary->items[index]; item.value)
            properties[item.key] = item.value;
    }
    return properties;
}

// The kernel vouches only for the process at the other end of the socket. What a client says of itself counts only
// when that process is the PulseAudio service, which connects on behalf of other programs.
pid_t programOf(const Properties& client)
{
    const auto peer = pid_t(ServerObjects::number(client, PW_KEY_SEC_PID).value_or(0));
    if (ServerObjects::text(client, PW_KEY_CLIENT_API) != "pipewire-pulse")
        return peer;

    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/" + std::to_string(peer) + "/exe", error).filename();
    if (program != "pipewire" && program != "pipewire-pulse")
        return peer;
    return pid_t(ServerObjects::number(client, PW_KEY_APP_PROCESS_ID).value_or(0));
}

std::optional<std::uint32_t> routeField(const spa_pod* route, std::uint32_t key)
{
    const spa_pod_prop* field = spa_pod_find_prop(route, nullptr, key);
    int32_t value = 0;
    if (!field || spa_pod_get_int(&field->value, &value) < 0)
        return std::nullopt;
    return std::uint32_t(value);
}

const std::shared_ptr<const AudioGraph>& emptyGraph()
{
    static const auto* empty = new std::shared_ptr<const AudioGraph>(std::make_shared<AudioGraph>());
    return *empty;
}

} // namespace

// Everything but `latest` is guarded by the connection's lock.
struct AudioServer::Mirror {
    struct Binding {
        Mirror& mirror;
        std::uint32_t id;
        pw_proxy* proxy;
        spa_hook listener{};

        ~Binding()
        {
            spa_hook_remove(&listener);
            pw_proxy_destroy(proxy);
        }
    };

    std::shared_ptr<PipeWireConnection> connection;
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    spa_hook coreListener{};
    spa_source* changeEvent = nullptr;
    std::map<std::uint32_t, std::unique_ptr<Binding>> bindings;
    ServerObjects objects;
    std::set<const Listener*> listeners;

    mutable std::mutex latestMutex;
    std::shared_ptr<const AudioGraph> latest = emptyGraph();

    pw_loop* loop() const { return pw_thread_loop_get_loop(connection->loop()); }

    // One change is a burst of events, and the graph is worked out once for all of them.
    void changed() { pw_loop_signal_event(loop(), changeEvent); }

    void publish()
    {
        const auto graph = connection->alive() ? std::make_shared<AudioGraph>(objects.graph()) : emptyGraph();
        {
            const std::lock_guard lock(latestMutex);
            latest = graph;
        }
        for (const Listener* listener : listeners)
            (*listener)(*graph);
    }

    pw_proxy* bind(std::uint32_t id, const char* type, std::uint32_t version, const void* events)
    {
        auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, version, 0));
        if (!proxy)
            return nullptr;
        auto& binding = bindings[id];
        binding.reset(new Binding{*this, id, proxy});
        pw_proxy_add_object_listener(proxy, &binding->listener, events, binding.get());
        return proxy;
    }

    static void onNode(void* data, const pw_node_info* info)
    {
        auto& [mirror, id, proxy, listener] = *static_cast<Binding*>(data);
        auto& node = mirror.objects.nodes[id];
        node.running = info->state == PW_NODE_STATE_RUNNING;
        if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS)
            node.properties = toProperties(info->props);
        mirror.changed();
    }

    static void onClient(void* data, const pw_client_info* info)
    {
        auto& [mirror, id, proxy, listener] = *static_cast<Binding*>(data);
        if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS)
            mirror.objects.identifyClient(id, programOf(toProperties(info->props)));
        mirror.changed();
    }

    static void onCard(void* data, const pw_device_info* info)
    {
        auto& [mirror, id, proxy, listener] = *static_cast<Binding*>(data);
        if (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS)
            mirror.objects.cards[id].properties = toProperties(info->props);
        if (info->change_mask & PW_DEVICE_CHANGE_MASK_PARAMS)
            pw_device_enum_params(reinterpret_cast<pw_device*>(proxy), 0, SPA_PARAM_Route, 0, UINT32_MAX, nullptr);
        mirror.changed();
    }

    static void onRoute(void* data, int, uint32_t, uint32_t, uint32_t, const spa_pod* route)
    {
        auto& [mirror, id, proxy, listener] = *static_cast<Binding*>(data);
        const auto device = routeField(route, SPA_PARAM_ROUTE_device);
        const auto index = routeField(route, SPA_PARAM_ROUTE_index);
        if (device && index)
            mirror.objects.cards[id].routes[*device] = *index;
        mirror.changed();
    }

    static int onMetadata(void* data, uint32_t subject, const char* key, const char*, const char* value)
    {
        Mirror& mirror = static_cast<Binding*>(data)->mirror;
        if (subject == PW_ID_CORE && key) {
            mirror.objects.metadata[key] = value ? value : "";
            mirror.changed();
        }
        return 0;
    }

    void add(std::uint32_t id, std::string_view type, const Properties& properties)
    {
        static constexpr pw_node_events nodeEvents{PW_VERSION_NODE_EVENTS, onNode, nullptr};
        static constexpr pw_client_events clientEvents{PW_VERSION_CLIENT_EVENTS, onClient, nullptr};
        static constexpr pw_device_events cardEvents{PW_VERSION_DEVICE_EVENTS, onCard, onRoute};
        static constexpr pw_metadata_events metadataEvents{PW_VERSION_METADATA_EVENTS, onMetadata};
        const auto text = [&](const char* key) { return ServerObjects::text(properties, key); };
        const auto number = [&](const char* key) { return ServerObjects::number(properties, key).value_or(0); };

        if (type == PW_TYPE_INTERFACE_Node) {
            bind(id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &nodeEvents);
        } else if (type == PW_TYPE_INTERFACE_Client) {
            bind(id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, &clientEvents);
        } else if (type == PW_TYPE_INTERFACE_Device && text(PW_KEY_MEDIA_CLASS) == "Audio/Device") {
            bind(id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, &cardEvents);
        } else if (type == PW_TYPE_INTERFACE_Metadata) {
            if (text(PW_KEY_METADATA_NAME) == "default" || text(PW_KEY_METADATA_NAME) == "settings")
                bind(id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, &metadataEvents);
        } else if (type == PW_TYPE_INTERFACE_Port && text(PW_KEY_PORT_CONTROL) != "true") {
            objects.ports[id] = {number(PW_KEY_NODE_ID), text(PW_KEY_PORT_DIRECTION) == "out",
                                 std::string(text(PW_KEY_AUDIO_CHANNEL))};
        } else if (type == PW_TYPE_INTERFACE_Link) {
            objects.links[id] = {number(PW_KEY_LINK_OUTPUT_NODE), number(PW_KEY_LINK_INPUT_NODE)};
        }
        changed();
    }

    void remove(std::uint32_t id)
    {
        bindings.erase(id);
        objects.remove(id);
        changed();
    }

    bool start()
    {
        static constexpr pw_registry_events registryEvents{
            PW_VERSION_REGISTRY_EVENTS,
            [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* properties) {
                static_cast<Mirror*>(data)->add(id, type, toProperties(properties));
            },
            [](void* data, uint32_t id) { static_cast<Mirror*>(data)->remove(id); },
        };
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.error = [](void* data, uint32_t, int, int, const char*) { static_cast<Mirror*>(data)->changed(); };
            return events;
        }();

        const PipeWireConnection::Lock lock(*connection);
        changeEvent = pw_loop_add_event(
            loop(), [](void* data, uint64_t) { static_cast<Mirror*>(data)->publish(); }, this);
        if (changeEvent)
            registry = pw_core_get_registry(connection->core(), PW_VERSION_REGISTRY, 0);
        if (!registry)
            return false;
        pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
        pw_core_add_listener(connection->core(), &coreListener, &coreEvents, this);
        return true;
    }

    ~Mirror()
    {
        const PipeWireConnection::Lock lock(*connection);
        bindings.clear();
        if (registry) {
            spa_hook_remove(&coreListener);
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        }
        if (changeEvent)
            pw_loop_destroy_source(loop(), changeEvent);
    }
};

AudioServer::AudioServer() = default;
AudioServer::~AudioServer() = default;

std::shared_ptr<AudioServer> AudioServer::shared()
{
    // Never destroyed: audio threads may still ask for it while the process exits.
    static auto* mutex = new std::mutex;
    static auto* server = new std::shared_ptr<AudioServer>;

    const std::lock_guard lock(*mutex);
    if (!*server || !(*server)->connection()->alive())
        *server = create(PipeWireConnection::create());
    return *server;
}

std::shared_ptr<AudioServer> AudioServer::create(std::shared_ptr<PipeWireConnection> connection)
{
    if (!connection)
        return nullptr;
    std::shared_ptr<AudioServer> server(new AudioServer);
    server->mirror_ = std::make_unique<Mirror>();
    server->mirror_->connection = std::move(connection);
    return server->mirror_->start() && server->settle() ? server : nullptr;
}

const std::shared_ptr<PipeWireConnection>& AudioServer::connection() const
{
    return mirror_->connection;
}

std::shared_ptr<const AudioGraph> AudioServer::graph() const
{
    const std::lock_guard lock(mirror_->latestMutex);
    return mirror_->latest;
}

const ServerObjects& AudioServer::objects() const
{
    return mirror_->objects;
}

bool AudioServer::settle()
{
    // The answers bring the list of objects, then their descriptions, then the routes of the cards.
    constexpr int stages = 3;
    for (int stage = 0; stage < stages; ++stage) {
        if (!connection()->roundTrip())
            return false;
    }
    const PipeWireConnection::Lock lock(*connection());
    mirror_->publish();
    return true;
}

std::shared_ptr<const AudioGraph> audioGraph()
{
    const auto server = AudioServer::shared();
    return server ? server->graph() : emptyGraph();
}

std::unique_ptr<AudioWatch> AudioWatch::create(AudioServer::Listener listener)
{
    auto server = AudioServer::shared();
    return server ? std::make_unique<AudioWatch>(std::move(server), std::move(listener)) : nullptr;
}

AudioWatch::AudioWatch(std::shared_ptr<AudioServer> server, AudioServer::Listener listener)
    : server_(std::move(server))
    , listener_(std::move(listener))
{
    const PipeWireConnection::Lock lock(*server_->connection());
    server_->mirror_->listeners.insert(&listener_);
    listener_(*server_->graph());
}

AudioWatch::~AudioWatch()
{
    const PipeWireConnection::Lock lock(*server_->connection());
    server_->mirror_->listeners.erase(&listener_);
}

} // namespace sollerin
