#include "Sollerin/maintenance/MaintenanceAudio.h"

#include "platform/audio/AudioServer.h"

#include <algorithm>

namespace sollerin::MaintenanceAudio {
namespace {

std::vector<AudioProcessId> processIds(const AudioGraph& graph)
{
    std::vector<AudioProcessId> ids;
    ids.reserve(graph.processes.size());
    for (const AudioProcess& process : graph.processes)
        ids.push_back(process.id);
    std::ranges::sort(ids);
    return ids;
}

} // namespace

bool clear(Options options)
{
    const auto server = AudioServer::shared();
    if (!server)
        return false;
    // Our copy of the graph may lag the server; a program that is just connecting shows up once it has caught up.
    const auto before = server->graph();
    if (!server->settle())
        return false;
    return canProceed(*before, *server->graph(), options);
}

bool canProceed(const AudioGraph& before, const AudioGraph& after, Options options)
{
    return processIds(before) == processIds(after) && canProceed(after, options);
}

bool canProceed(const AudioGraph& graph, Options options)
{
    return !graph.processes.empty() && std::ranges::all_of(graph.processes, [options](const AudioProcess& process) {
        return process.inputDevices.empty() && (!options.requireSilentOutput || process.outputDevices.empty());
    });
}

} // namespace sollerin::MaintenanceAudio
