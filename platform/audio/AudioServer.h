#pragma once

#include "platform/audio/AudioGraph.h"

#include <functional>
#include <memory>

namespace sollerin {

class PipeWireConnection;
struct ServerObjects;

// The sound server as this process knows it: a copy of its graph that the connection's thread keeps current, so that
// reading it costs no round trip. Safe on any thread.
class AudioServer {
public:
    using Listener = std::function<void(const AudioGraph&)>;

    // Null when no server answers. After the server has gone, the next call connects afresh.
    static std::shared_ptr<AudioServer> shared();
    static std::shared_ptr<AudioServer> create(std::shared_ptr<PipeWireConnection> connection);
    ~AudioServer();

    const std::shared_ptr<PipeWireConnection>& connection() const;

    // Empty once the server has gone.
    std::shared_ptr<const AudioGraph> graph() const;

    // What lies behind the graph. Only under the connection's lock.
    const ServerObjects& objects() const;

    // Waits until graph() holds everything that the server had done when this was called.
    bool settle();

private:
    friend class AudioWatch;
    struct Mirror;
    AudioServer();

    std::unique_ptr<Mirror> mirror_;
};

// The shared server's graph; an empty one, never null, when there is no server. Cheap enough for every buffer, but it
// takes a lock, so it is not for a stream's cycle.
std::shared_ptr<const AudioGraph> audioGraph();

// Calls back on the connection's thread after every change of the graph, and never after its own destruction.
class AudioWatch {
public:
    // Null when there is no server. The listener must not block. It is also called once, with the present graph,
    // before this returns, so no change can fall between a reading and the start of the watch.
    static std::unique_ptr<AudioWatch> create(AudioServer::Listener listener);
    AudioWatch(std::shared_ptr<AudioServer> server, AudioServer::Listener listener);
    ~AudioWatch();

private:
    std::shared_ptr<AudioServer> server_;
    AudioServer::Listener listener_;
};

} // namespace sollerin
