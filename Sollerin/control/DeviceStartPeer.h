#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/security/Process.h"

namespace sollerin {

// One verified assistant tool process: an enrolled Node.js that runs our own tool script under an enrolled assistant.
// Two verifications of one process are equal and a restarted process never is, so a peer can own a grant.
struct DeviceStartPeer {
    static constexpr auto preflight = "control_peer";
    static constexpr auto handoffStatus = "handoff_status";

    pid_t pid = 0;
    quint64 seconds = 0;
    quint64 micros = 0;
    QByteArray generation;
    // "codex" or "claude".
    std::optional<QString> client;
    // False for a delegated session.
    bool standard = false;
    std::optional<ProcessReading> launchParent;

    // The process that made a connection, if it also wrote the request and the whole chain of trust holds. It reads
    // and hashes files, so it belongs on a worker.
    static std::optional<DeviceStartPeer> verify(int socket, pid_t writer, const QString& instance);
    // Hashes the programs of the chain ahead of the first request, which could not wait for that.
    static void warmUp();

    enum class Session { standard, delegated };
    // The kind of session that a tool process's arguments ask for; none for any other command line.
    static std::optional<Session> sessionOf(const QByteArrayList& arguments, const QString& node,
                                            const QString& adapter, const QString& instance);

    // The answer to "control_peer".
    static Reply preflightReceipt(const Json& params, const std::optional<DeviceStartPeer>& verified);

    std::optional<QString> handoffClient() const { return standard ? client : std::nullopt; }
    // This standard session of that client still runs, as the same process under the same trusted parent.
    bool stillRunning(const QString& forClient) const;

    bool operator==(const DeviceStartPeer&) const = default;
};

} // namespace sollerin
