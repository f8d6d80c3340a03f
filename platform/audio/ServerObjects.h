#pragma once

#include "platform/audio/AudioGraph.h"

#include <map>
#include <string>

namespace sollerin {

// What PipeWire has said about its objects, keyed by their global ids, and the AudioGraph that follows from it.
struct ServerObjects {
    using Properties = std::map<std::string, std::string, std::less<>>;

    struct Node {
        Properties properties;
        bool running = false;
    };
    struct Card {
        Properties properties;
        // The active route of each of the card's profile devices.
        std::map<std::uint32_t, std::uint32_t> routes;
    };
    struct Client {
        pid_t pid = 0;
        AudioProcessId process = AudioProcessId::none;
    };
    struct Port {
        std::uint32_t node = 0;
        bool output = false;
        std::string channel;
    };
    struct Link {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };

    std::map<std::uint32_t, Node> nodes;
    std::map<std::uint32_t, Card> cards;
    std::map<std::uint32_t, Client> clients;
    std::map<std::uint32_t, Port> ports;
    std::map<std::uint32_t, Link> links;
    Properties metadata;

    // Connections of one program share its process id.
    void identifyClient(std::uint32_t id, pid_t pid);
    void remove(std::uint32_t id);
    AudioGraph graph() const;
    // The ports to join, channel by channel, for a stream's node to play into a device.
    std::vector<Link> portLinks(std::uint32_t streamNode, AudioDeviceId device) const;

    static std::string_view text(const Properties& properties, std::string_view key);
    static std::optional<std::uint32_t> number(const Properties& properties, std::string_view key);

private:
    AudioDevice describe(std::uint32_t id, const Node& node) const;
    Client ownerOf(const Node& node) const;
};

} // namespace sollerin
