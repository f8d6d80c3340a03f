#pragma once

#include "Sollerin/control/DeviceStartBinding.h"

#include <expected>
#include <memory>

namespace sollerin {

// The private socket through which the paired assistant reaches the application. It reads and verifies each request
// on a worker, and lives and calls its handlers on the main thread, which never waits for a connection.
class LocalControlServer {
public:
    enum class Failure { running, directory, socket };

    using Verifier = std::function<std::optional<DeviceStartPeer>(int socket, pid_t writer, const QString& instance)>;
    // Answers later, from any thread; only the first answer counts.
    using ZoomSelfMicHandler =
        std::function<void(const QString& action, const Json& params, const DeviceStartPeer& peer,
                           std::function<bool()> withinRequest, std::function<void(Reply)> reply)>;

    // The socket calls that can still fail once the file exists or a connection is accepted. Left empty, each is the
    // system's own; a test puts in one that fails.
    struct SocketCalls {
        std::function<bool(int listener)> listen;
        std::function<bool(int connection)> setNonBlocking;
    };

    explicit LocalControlServer(Verifier verify = DeviceStartPeer::verify, SocketCalls calls = {});
    ~LocalControlServer();

    // The handler must not run a nested event loop: another request would replace `handoffPeer` under it.
    std::expected<void, Failure> start(ControlHandler handler);
    // Requests that have not reached the handler yet never will.
    void stop();

    // Names this run, and is there exactly while the server runs.
    std::optional<QString> id() const;
    // The verified peer of the request that the handler is answering at this moment.
    const std::optional<DeviceStartPeer>& handoffPeer() const { return handoffPeer_; }

    ZoomSelfMicHandler zoomSelfMic;

private:
    class Run;

    Verifier verify_;
    SocketCalls calls_;
    std::shared_ptr<Run> run_;
    std::optional<DeviceStartPeer> handoffPeer_;
};

} // namespace sollerin
