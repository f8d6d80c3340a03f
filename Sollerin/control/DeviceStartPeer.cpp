/*
 * Decides whether the process at the other end of a control socket counts as a verified assistant
 * tool. Verification joins evidence about the installed bundle, the socket's peer, its parent and
 * its arguments, and a single missing piece yields no peer. The resulting record is a snapshot:
 * callers compare it by equality to tie later requests to the same process, and can check it again
 * against the running system.
 */
#include "Sollerin/control/DeviceStartPeer.h"

#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/security/Enrolment.h"
#include "platform/security/Seal.h"
#include "platform/security/SocketPeer.h"

#include <QFile>
#include <QFileInfo>

namespace sollerin {
namespace {

constexpr auto applicationIdentifier = "com.quorvanestudio.sollerin.local-room";

// The tool script, if this is the installed, self-contained application.
std::optional<QString> installedAdapter()
{
    const auto& bundle = Bundle::main();
    const auto adapter = bundle.resource("LocalRuntime/pairing/app-controls.mjs");
    // Comparing the canonical path with the plain one rejects a script that is reached through a
    // symbolic link anywhere in its path.
    if (bundle.identifier() != applicationIdentifier || boolAt(bundle.info(), "SLEmbeddedRuntime") != true ||
        !bundle.path().endsWith("/Sollerin.app") || !folders::isInstalledLocation(bundle.path()) ||
        QFileInfo(adapter).canonicalFilePath() != adapter || !isReadableFile(adapter))
        return std::nullopt;
    return adapter;
}

// The bundle must carry the seal that this very process was started under, not merely some valid one.
bool applicationIsIntact()
{
    // Read once and kept, so that later calls compare both the bundle on disk and this process
    // with the first reading. Testing `own` first keeps two absent identities from passing as
    // equal.
    static const auto own = ownSealedIdentity();
    return own && own->identifier == applicationIdentifier && sealedIdentity(Bundle::main().path()) == own &&
           ownSealedIdentity() == own;
}

std::optional<QString> clientOfParent(const ProcessReading& parent)
{
    for (const auto role : {ProgramRole::codex, ProgramRole::claude}) {
        if (isEnrolled(parent, role))
            return programRoleWords.word(role);
    }
    return std::nullopt;
}

} // namespace

std::optional<DeviceStartPeer> DeviceStartPeer::verify(int socket, pid_t writer, const QString& instance)
{
    const auto adapter = installedAdapter();
    const auto tool = adapter ? peerOfSocket(socket) : std::nullopt;
    if (!tool || tool->pid != writer || !isEnrolled(*tool, ProgramRole::node) || !tool->hasPlainEnvironment())
        return std::nullopt;

    const auto parent = ProcessReading::of(tool->parent);
    const auto client = parent ? clientOfParent(*parent) : std::nullopt;
    const auto session = sessionOf(tool->arguments().value_or(QByteArrayList()), tool->path, *adapter, instance);
    // The readings of both processes are confirmed last, because the checks before them take time
    // in which either process could exit.
    if (!client || !session || !applicationIsIntact() || !tool->current() || !parent->current())
        return std::nullopt;

    return DeviceStartPeer{.pid = tool->pid,
                           .seconds = tool->seconds,
                           .micros = tool->micros,
                           .generation = tool->generation(),
                           .client = client,
                           .standard = session == Session::standard,
                           .launchParent = parent};
}

void DeviceStartPeer::warmUp()
{
    if (!installedAdapter() || !applicationIsIntact())
        return;
    for (const auto& program : enrolledPrograms())
        isEnrolled(program.path, program.role);
}

std::optional<DeviceStartPeer::Session> DeviceStartPeer::sessionOf(const QByteArrayList& arguments, const QString& node,
                                                                   const QString& adapter, const QString& instance)
{
    // The whole list must match: node, script, "mcp" is standard, and the same with "--delegated"
    // at the end is delegated. An extra, missing or reordered argument, or another instance's id,
    // gives none.
    const QByteArrayList start{QFile::encodeName(node), QFile::encodeName(adapter)};
    for (const auto& command : {QByteArrayList{"mcp"}, QByteArrayList{"--instance", instance.toUtf8(), "mcp"}}) {
        if (arguments == start + command)
            return Session::standard;
        if (arguments == start + command + QByteArrayList{"--delegated"})
            return Session::delegated;
    }
    return std::nullopt;
}

Reply DeviceStartPeer::preflightReceipt(const Json& params, const std::optional<DeviceStartPeer>& verified)
{
    if (!params.empty() || !verified || !isOneOf(verified->client, "codex", "claude"))
        return refuse(Refusal::denied);
    return succeed({{"client", verified->client}, {"standard", verified->standard}});
}

bool DeviceStartPeer::stillRunning(const QString& forClient) const
{
    // A delegated session has no handoff client, and an empty optional never equals a string, so
    // it fails here.
    if (handoffClient() != forClient || !launchParent)
        return false;
    const auto tool = ProcessReading::of(pid);
    // A process id can be reused, so the start time must match too. A tool whose assistant has
    // exited gets another parent and fails the parent comparison.
    return tool && tool->launch() == ProcessLaunch{pid, seconds, micros} && tool->parent == launchParent->pid &&
           isEnrolled(*tool, ProgramRole::node) && clientOfParent(*launchParent) == forClient;
}

} // namespace sollerin
