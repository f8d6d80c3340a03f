/*
 * Derives the audio graph from the objects that the server has announced. Device nodes are
 * described first, then links are walked to find which devices are wired together and which
 * processes use them, and the defaults are looked up last among the finished devices. A stream
 * leads to its process through its client, so clients need to be identified before the graph is
 * built. The maps are keyed by global id, whereas a device in the graph carries its serial number.
 * Nothing here locks the maps, so callers must keep changes and reads apart.
 */
#include "platform/audio/ServerObjects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

namespace sollerin {
namespace {

// Stands for streams that have no client, such as those of a loop-back module inside the server.
constexpr auto serverProcess = AudioProcessId{1};
constexpr std::uint32_t usualRate = 48'000;

QString toText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Matches by prefix, so that "Audio/Source/Virtual" counts as a device while "Stream/Output/Audio"
// does not.
bool isDevice(const ServerObjects::Node& node)
{
    const auto mediaClass = ServerObjects::text(node.properties, "media.class");
    return mediaClass.starts_with("Audio/Sink") || mediaClass.starts_with("Audio/Source") ||
           mediaClass.starts_with("Audio/Duplex");
}

AudioTransport transportOf(std::string_view bus, const QString& uid, bool hasCard)
{
    using enum AudioTransport;
    using Bus = std::pair<std::string_view, AudioTransport>;
    // No destructor: the connection's thread still comes here while the process exits.
    static constexpr auto buses = std::to_array<Bus>({
        {"pci", builtIn},
        {"usb", usb},
        {"bluetooth", bluetooth},
        {"firewire", fireWire},
        {"ieee1394", fireWire},
        {"thunderbolt", thunderbolt},
    });
    // Without a bus, a node that names a card is merely unknown, and one without a card is taken
    // as virtual.
    if (bus.empty())
        return hasCard ? unknown : virtualDevice;
    // Tested before the table, because such an output sits on a bus of its own: "pci" with ".hdmi"
    // in the uid gives `hdmi`, not `builtIn`.
    if (uid.contains(QLatin1String(".hdmi"), Qt::CaseInsensitive))
        return hdmi;
    const auto found = std::ranges::find(buses, bus, &Bus::first);
    return found == buses.end() ? unknown : found->second;
}

AudioDeviceId defaultNamed(const AudioGraph& graph, std::string_view entry)
{
    // The entry is JSON such as {"name": "some-node"}. With exceptions off, malformed or empty
    // text yields a value that is not an object, and so ends in 0, as does a name that no device
    // bears.
    const auto value = nlohmann::json::parse(entry, nullptr, false);
    if (!value.is_object() || !value.contains("name") || !value["name"].is_string())
        return 0;
    const AudioDevice* device = graph.deviceWithUid(QString::fromStdString(value["name"].get<std::string>()));
    return device ? device->id : 0;
}

// Keeps the list sorted and free of duplicates. A stereo stream has a link for each channel, and
// both would otherwise add the same device.
void insertSorted(std::vector<AudioDeviceId>& ids, AudioDeviceId id)
{
    const auto place = std::ranges::lower_bound(ids, id);
    if (place == ids.end() || *place != id)
        ids.insert(place, id);
}

} // namespace

// The view points into the map, so it must not outlive the property. A missing key and an empty
// value look the same to the caller.
std::string_view ServerObjects::text(const Properties& properties, std::string_view key)
{
    const auto found = properties.find(key);
    return found == properties.end() ? std::string_view("") : found->second;
}

// Reads the leading digits and ignores what follows, so "48000 Hz" gives 48,000. Empty text, a
// leading sign or space, and a value beyond 32 bits give nothing.
std::optional<std::uint32_t> ServerObjects::number(const Properties& properties, std::string_view key)
{
    const auto digits = text(properties, key);
    std::uint32_t value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

void ServerObjects::identifyClient(std::uint32_t id, pid_t pid)
{
    // Counted for the whole process, so that an id stays unique when the server restarts.
    static std::atomic<std::uint32_t> lastProcess = std::uint32_t(serverProcess);

    if (const auto known = clients.find(id); known != clients.end() && known->second.pid == pid)
        return;
    // Clients 40 and 52 with pid 900 both get process 2, and a later client with pid 901 gets 3. A
    // pid of 0 or less identifies nobody, so such clients are never merged.
    const auto sibling = std::ranges::find_if(clients, [&](const auto& entry) { return entry.second.pid == pid; });
    const bool shared = pid > 0 && sibling != clients.end();
    clients[id] = {pid, shared ? sibling->second.process : AudioProcessId{++lastProcess}};
}

// The caller need not know the kind of object, as erasing an absent id does nothing. Ports and
// links that still name a removed node stay until they are removed themselves, so the lookups
// below tolerate missing nodes.
void ServerObjects::remove(std::uint32_t id)
{
    nodes.erase(id);
    cards.erase(id);
    clients.erase(id);
    ports.erase(id);
    links.erase(id);
}

ServerObjects::Client ServerObjects::ownerOf(const Node& node) const
{
    const auto id = number(node.properties, "client.id");
    const auto client = id ? clients.find(*id) : clients.end();
    return client == clients.end() ? Client{0, serverProcess} : client->second;
}

AudioDevice ServerObjects::describe(std::uint32_t id, const Node& node) const
{
    const Properties& properties = node.properties;
    const auto cardId = number(properties, "device.id");
    const Card* card = cardId && cards.contains(*cardId) ? &cards.at(*cardId) : nullptr;

    AudioDevice device;
    // The serial serves as the id because the server reuses global ids. Without one the id is 0,
    // which `defaultNamed` also returns for no device.
    device.id = number(properties, "object.serial").value_or(0);
    device.uid = toText(text(properties, "node.name"));
    device.name = toText(text(properties, "node.description"));
    device.owner = ownerOf(node).pid;

    auto bus = text(properties, "device.bus");
    if (bus.empty() && card)
        bus = text(card->properties, "device.bus");
    // Passes whether the node names a card, not whether that card is known yet, so a device whose
    // card has not been announced does not pass for virtual.
    device.transport = transportOf(bus, device.uid, cardId.has_value());

    // A device without a rate of its own runs at the server's.
    device.rate = int(number(properties, "audio.rate").value_or(number(metadata, "clock.rate").value_or(usualRate)));
    const auto format = text(properties, "audio.format");
    device.floatSamples = format.empty() || format.starts_with("F32");

    const auto mediaClass = text(properties, "media.class");
    // What is played into a null sink comes out of its output ports, so both directions count.
    // With two ports each way it has 2 inputs and 2 outputs, whereas an ordinary sink has 0 and 2,
    // its monitor ports being left out.
    const bool loopsBack = device.transport == AudioTransport::virtualDevice &&
                           text(properties, "factory.name") == "support.null-audio-sink";
    device.microphoneOnly = mediaClass.starts_with("Audio/Source");
    for (const auto& [portId, port] : ports) {
        if (port.node != id)
            continue;
        // Directions are reversed between port and program: what leaves a device's output port is
        // input to a program.
        if (port.output && (loopsBack || !mediaClass.starts_with("Audio/Sink")))
            ++device.inputChannels;
        if (!port.output && (loopsBack || !device.microphoneOnly))
            ++device.outputChannels;
    }

    const auto profileDevice = number(properties, "card.profile.device");
    if (card && profileDevice && card->routes.contains(*profileDevice))
        device.source = card->routes.at(*profileDevice);
    return device;
}

std::vector<ServerObjects::Link> ServerObjects::portLinks(std::uint32_t streamNode, AudioDeviceId device) const
{
    const auto onDevice = [&](const Port& port) {
        // A node without a serial compares unequal to any device, so its ports are never chosen.
        return nodes.contains(port.node) && number(nodes.at(port.node).properties, "object.serial") == device;
    };
    std::vector<Link> pairs;
    for (const auto& [from, source] : ports) {
        if (source.node != streamNode || !source.output)
            continue;
        for (const auto& [to, sink] : ports) {
            // Ports pair up by equal channel names: FL and FR on both sides give two links. A
            // channel that the device lacks gets none, so the result may be partial or empty.
            if (!sink.output && sink.channel == source.channel && onDevice(sink))
                pairs.push_back({from, to});
        }
    }
    return pairs;
}

AudioGraph ServerObjects::graph() const
{
    std::map<std::uint32_t, AudioDevice> devices;
    for (const auto& [id, node] : nodes) {
        if (isDevice(node))
            devices.emplace(id, describe(id, node));
    }

    std::map<AudioProcessId, AudioProcess> processes;
    // Runs before the links are walked, since it resets the entry's device lists. Clients of one
    // process write the same entry.
    for (const auto& [id, client] : clients)
        processes[client.process] = {client.process, client.pid, {}, {}};

    const auto recordUse = [&](AudioDevice& device, std::uint32_t streamId, AudioDirection direction) {
        const auto stream = nodes.find(streamId);
        if (stream == nodes.end() || !stream->second.running)
            return;
        const Client owner = ownerOf(stream->second);
        // Creates the entry for the server's own process, which no client stands for, and so its
        // id is set here.
        AudioProcess& process = processes[owner.process];
        process.id = owner.process;
        insertSorted(direction == AudioDirection::input ? process.inputDevices : process.outputDevices, device.id);
        device.running = true;
    };
    // Ends of these links are node ids, unlike those that `portLinks` returns, which are port ids.
    // A link between two devices is wiring and marks neither as running; one between two streams
    // is ignored.
    for (const auto& [id, link] : links) {
        const auto from = devices.find(link.from);
        const auto to = devices.find(link.to);
        if (from != devices.end() && to != devices.end()) {
            insertSorted(from->second.wiredTo, to->second.id);
            insertSorted(to->second.wiredTo, from->second.id);
        } else if (from != devices.end()) {
            recordUse(from->second, link.to, AudioDirection::input);
        } else if (to != devices.end()) {
            recordUse(to->second, link.from, AudioDirection::output);
        }
    }

    AudioGraph graph;
    for (auto& [id, device] : devices)
        graph.devices.push_back(std::move(device));
    for (auto& [id, process] : processes)
        graph.processes.push_back(std::move(process));
    // Must follow the filling of `graph.devices`, which the lookup searches.
    graph.defaultInput = defaultNamed(graph, text(metadata, "default.audio.source"));
    graph.defaultOutput = defaultNamed(graph, text(metadata, "default.audio.sink"));
    return graph;
}

} // namespace sollerin
