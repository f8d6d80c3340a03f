#include "Sollerin/maintenance/MaintenanceAudio.h"

#include "platform/audio/AudioServer.h"

namespace sollerin::MaintenanceAudio {

bool clear(Options options)
{
    return canProceed(*audioGraph(), options);
}

bool canProceed(const AudioGraph& graph, Options options)
{
    return !graph.processes.empty() && std::ranges::all_of(graph.processes, [options](const AudioProcess& process) {
        return process.inputDevices.empty() && (!options.requireSilentOutput || process.outputDevices.empty());
    });
}

} // namespace sollerin::MaintenanceAudio
