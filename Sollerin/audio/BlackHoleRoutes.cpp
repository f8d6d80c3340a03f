/*
 * Judges from snapshots of the audio graph whether the two virtual devices are usable and which
 * process holds them. `in` checks the devices, `inventory` collects their users between two
 * process lists, and `singlePeer` and `isolatedDuplex` apply the rules to those uses.
 * `verifiedZoomDuplexPeer` and `zoomLaunch` add checks of the process itself. Nothing is cached
 * beyond the two device ids, so answers are compared across readings, and a doubtful one becomes
 * no peer or "unknown".
 */
#include "Sollerin/audio/BlackHoleRoutes.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "platform/audio/AudioServer.h"
#include "platform/security/Enrolment.h"

#include <algorithm>

#include <unistd.h>

namespace sollerin {
namespace {

using Use = BlackHoleRoutes::Use;

constexpr std::size_t maxObjects = 256;
constexpr std::size_t maxDevicesInUse = 32;

bool ready(const AudioDevice* device, int channels)
{
    // Both directions need the same channel count because the device is a loopback: what one
    // program plays into it, another records from it.
    return device && device->transport == AudioTransport::virtualDevice && device->rate == driver::sampleRate &&
           device->floatSamples && device->inputChannels == channels && device->outputChannels == channels;
}

// What is wired to a device shares its sound, as the members of an aggregate device do.
std::vector<QStringList> memberLists(const AudioGraph& graph)
{
    std::vector<QStringList> lists;
    for (const AudioDevice& device : graph.devices) {
        QStringList members;
        for (const AudioDeviceId member : device.wiredTo)
            members.append(graph.device(member)->uid);
        // Devices without wiring are left out, since `separate` refuses an empty list.
        if (!members.isEmpty())
            lists.push_back(members);
    }
    return lists;
}

bool wellFormed(const Use& use)
{
    return use.process != AudioProcessId::none && !use.devices.empty() && std::ranges::count(use.devices, 0U) == 0;
}

bool overlap(const std::set<AudioProcessId>& first, const std::set<AudioProcessId>& second)
{
    return std::ranges::any_of(first, [&](AudioProcessId process) { return second.contains(process); });
}

std::optional<pid_t> foreignPid(AudioProcessId process)
{
    const auto graph = audioGraph();
    const AudioProcess* found = graph->process(process);
    // Leaves out processes without a pid, the system's first process and this one. Each call takes
    // a new snapshot, so callers can ask twice to notice a change.
    return found && found->pid > 1 && found->pid != getpid() ? std::optional(found->pid) : std::nullopt;
}

} // namespace

std::optional<BlackHoleRoutes> BlackHoleRoutes::current()
{
    return in(*audioGraph());
}

std::optional<BlackHoleRoutes> BlackHoleRoutes::in(const AudioGraph& graph)
{
    const AudioDevice* mic = graph.deviceWithUid(micUid);
    const AudioDevice* speaker = graph.deviceWithUid(speakerUid);
    if (graph.devices.size() > maxObjects || !ready(mic, micChannels) || !ready(speaker, speakerChannels))
        return std::nullopt;

    // System sounds go to the default output here, so that device has two of the three default roles.
    const BlackHoleRoutes routes{mic->id, speaker->id};
    if (!routes.separate({graph.defaultInput, graph.defaultOutput, graph.defaultOutput}, memberLists(graph)))
        return std::nullopt;
    return routes;
}

bool BlackHoleRoutes::separate(const std::vector<AudioDeviceId>& defaults,
                               const std::vector<QStringList>& members) const
{
    // A default of 0 is refused as well, because it names no device that could be shown to be
    // apart.
    const auto apart = [&](AudioDeviceId device) { return device != 0 && !includes(device); };
    const auto unrelated = [](const QStringList& uids) {
        return !uids.isEmpty() && !uids.contains("") && !uids.contains(micUid) && !uids.contains(speakerUid);
    };
    return distinct() && defaults.size() == 3 && std::ranges::all_of(defaults, apart) &&
           std::ranges::all_of(members, unrelated);
}

std::optional<BlackHoleRoutes::Inventory> BlackHoleRoutes::inventory() const
{
    const auto graph = audioGraph();
    if (graph->processes.size() > maxObjects || !graph->device(mic) || !graph->device(speaker))
        return std::nullopt;

    Inventory inventory;
    for (const AudioProcess& process : graph->processes) {
        // This process is entered before it is skipped. The later list includes it too, so without
        // this the two sets would differ on every reading.
        inventory.before.insert(process.id);
        if (process.pid == getpid())
            continue;
        if (std::max(process.inputDevices.size(), process.outputDevices.size()) > maxDevicesInUse)
            return std::nullopt;
        if (!process.inputDevices.empty())
            inventory.uses.push_back({process.id, true, process.inputDevices});
        if (!process.outputDevices.empty())
            inventory.uses.push_back({process.id, false, process.outputDevices});
    }

    const auto later = audioGraph();
    for (const AudioProcess& process : later->processes)
        inventory.after.insert(process.id);
    // The server's own modules never have a pid and are ordinary users. Only one that has left was read too late.
    for (const AudioProcess& process : graph->processes) {
        // Takes only those absent from the later list. A process without a pid that is still there
        // remains an ordinary user.
        if (process.pid == 0 && !inventory.after.contains(process.id))
            inventory.missingPID.insert(process.id);
    }
    return inventory;
}

std::optional<AudioProcessId> BlackHoleRoutes::singlePeer(bool micRoute, const Uses& uses) const
{
    const AudioDeviceId device = micRoute ? mic : speaker;
    std::optional<AudioProcessId> peer;
    for (const Use& use : uses) {
        // One malformed use voids the whole answer, even on another device, because it might hide
        // a second user.
        if (!wellFormed(use))
            return std::nullopt;
        if (std::ranges::count(use.devices, device) == 0)
            continue;
        // The client records from the microphone route and plays to the speaker route, so `input`
        // must equal `micRoute`. A process that records from the microphone device and a second
        // device in the same direction has two entries and is refused, as is a second process on
        // the route.
        if (peer || use.devices.size() != 1 || use.input != micRoute)
            return std::nullopt;
        peer = use.process;
    }
    return peer;
}

std::optional<AudioProcessId> BlackHoleRoutes::peer(bool micRoute) const
{
    const auto reading = inventory();
    return reading && reading->stable() ? singlePeer(micRoute, reading->uses) : std::nullopt;
}

BlackHoleRoutes::Uses BlackHoleRoutes::touching(const Uses& uses) const
{
    Uses found;
    std::ranges::copy_if(uses, std::back_inserter(found), [&](const Use& use) {
        return std::ranges::any_of(use.devices, [&](AudioDeviceId device) { return includes(device); });
    });
    return found;
}

std::optional<AudioProcessId> BlackHoleRoutes::isolatedDuplex(const Uses& uses) const
{
    if (!distinct() || !std::ranges::all_of(uses, wellFormed))
        return std::nullopt;

    // A voice-processing client may hold both devices in each direction. A stream of the sound server links to one
    // device, so there the client records the microphone route and plays to the speaker route.
    const auto onItsRoute = [&](const Use& use) {
        // For input, {mic}, {mic, speaker} and {speaker, mic} pass, while {speaker} alone does
        // not. Output mirrors this.
        return std::ranges::is_permutation(use.devices, std::array{mic, speaker}) ||
               use.devices == std::vector{use.input ? mic : speaker};
    };
    const Uses pair = touching(uses);
    // The size is tested first because the rest indexes both entries. One process must hold
    // exactly one use in each direction.
    if (pair.size() != 2 || pair[0].process != pair[1].process || pair[0].input == pair[1].input ||
        !std::ranges::all_of(pair, onItsRoute))
        return std::nullopt;
    return pair[0].process;
}

std::optional<AudioProcessId>
BlackHoleRoutes::checkedDuplex(const std::function<std::optional<Inventory>()>& read) const
{
    const auto first = read();
    const auto process = first ? isolatedDuplex(first->uses) : std::nullopt;
    if (!process || !first->before.contains(*process) || !first->after.contains(*process) ||
        !std::ranges::includes(first->before, first->missingPID) || overlap(first->missingPID, first->after))
        return std::nullopt;
    // Equal lists also mean that no pid was missing: the missing ones were just shown to lie in
    // `before` and outside `after`, which is impossible when the two are the same.
    if (first->before == first->after)
        return process;

    const auto second = read();
    // Suppose the first reading went from {5, 9} to {5}, with 9 lacking a pid and 5 holding the
    // routes. The second reading must then be stable, no longer list 9, and name 5 again.
    const bool agrees = second && second->stable() && !overlap(second->before, first->missingPID) &&
                        second->before.contains(*process) && isolatedDuplex(second->uses) == process;
    return agrees ? process : std::nullopt;
}

std::optional<AudioProcessId> BlackHoleRoutes::verifiedZoomDuplexPeer() const
{
    const auto process = checkedDuplex([this] { return inventory(); });
    const auto pid = process ? foreignPid(*process) : std::nullopt;
    const auto program = pid ? ProcessReading::of(*pid) : std::nullopt;
    // The pid is looked up again after the enrolment check, so that the program examined still
    // belongs to this audio process.
    if (!program || !isEnrolled(*program, ProgramRole::zoom) || foreignPid(*process) != pid)
        return std::nullopt;

    const auto graph = audioGraph();
    const auto running = [&](AudioDeviceId id) { return graph->device(id) && graph->device(id)->running; };
    // Holding the devices is not enough: in a fresh snapshot both must be running.
    return running(mic) && running(speaker) ? process : std::nullopt;
}

std::optional<ProcessLaunch> BlackHoleRoutes::zoomLaunch(AudioProcessId process) const
{
    const auto pid = foreignPid(process);
    const auto launch = pid ? ProcessLaunch::of(*pid) : std::nullopt;
    // The pid and launch are read on both sides of the route and peer checks, so a process
    // replaced in between is not taken for the one that was verified.
    const bool unchanged = launch && current() == *this && verifiedZoomDuplexPeer() == process &&
                           foreignPid(process) == pid && ProcessLaunch::of(*pid) == launch;
    return unchanged ? launch : std::nullopt;
}

const char* BlackHoleRoutes::routeUse(bool zoomRunning) const
{
    const auto reading = inventory();
    if (!reading || !reading->stable() || !std::ranges::all_of(reading->uses, wellFormed))
        return "unknown";
    const Uses uses = touching(reading->uses);
    if (uses.empty())
        return "clear";

    const AudioProcessId process = uses.front().process;
    std::set<AudioDeviceId> devices;
    for (const Use& use : uses) {
        devices.insert(use.devices.begin(), use.devices.end());
        if (use.process != process)
            return "shared";
    }
    // One process is left at this point, but a device outside the pair still counts as sharing,
    // for example when it records from the microphone device and a built-in one together.
    if (!std::ranges::all_of(devices, [&](AudioDeviceId device) { return includes(device); }))
        return "shared";
    // Covers a client with just one direction running, and one whose two directions together touch
    // a single device.
    if (uses.size() != 2 || uses[0].input == uses[1].input || devices.size() != 2)
        return "partial";

    // The full verification runs only if the uses already read fit the duplex rule. If it fails,
    // the answer stays "duplex", which claims nothing about the program.
    const auto verified = zoomRunning && isolatedDuplex(uses) == process ? verifiedZoomDuplexPeer() : std::nullopt;
    if (!verified)
        return "duplex";
    // The verification took its own readings, so it can name another process than the one seen
    // above.
    return verified == process ? "zoomDuplex" : "unknown";
}

Json BlackHoleRoutes::callEvidence()
{
    const bool zoomRunning = !processesOfRole(ProgramRole::zoom).empty();
    const auto routes = current();
    const char* use = routes ? routes->routeUse(zoomRunning) : "unknown";
    // The routes are read again after the diagnosis, and a change during it turns the answer into
    // "unknown".
    return {{"ok", true}, {"routeUse", current() == routes ? use : "unknown"}, {"zoomRunning", zoomRunning}};
}

} // namespace sollerin
