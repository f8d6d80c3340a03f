/*
 * Connects a ring to an audio stream and to a watch on the audio graph, both of which report
 * trouble through the ring's `fail`. `open` first records the state that the turn relies on, then
 * starts the watch and the stream. The function it returns owns both, so they live until it is
 * called or destroyed.
 */
#include "Sollerin/audio/BlackHoleIO.h"

#include "Sollerin/audio/BlackHoleBuffer.h"
#include "Sollerin/audio/BlackHoleRoutes.h"
#include "platform/audio/AudioServer.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

// The facts that a turn rests on. Any difference ends it, and nothing that our own streams do shows here.
struct WatchedRoute {
    std::optional<BlackHoleRoutes> routes;
    AudioDeviceId defaultInput = 0;
    AudioDeviceId defaultOutput = 0;
    std::vector<AudioDeviceId> devices;
    std::vector<AudioDeviceId> clientInputs;
    std::vector<AudioDeviceId> clientOutputs;

    // Lists compare element by element, so the same devices in another order also count as a
    // change.
    bool operator==(const WatchedRoute&) const = default;
};

WatchedRoute watchedRoute(const AudioGraph& graph, AudioProcessId client, const BlackHoleBuffer& ring)
{
    WatchedRoute route{BlackHoleRoutes::in(graph), graph.defaultInput, graph.defaultOutput};
    if (ring.confirmedZoom())
        std::ranges::transform(graph.devices, std::back_inserter(route.devices), &AudioDevice::id);
    if (const AudioProcess* process = graph.process(client)) {
        // The client records from the microphone device and plays to the speaker device, so a
        // single ring watches just its own side. A client that is not in the graph leaves both
        // lists empty.
        if (ring.mic() || ring.confirmedZoom())
            route.clientInputs = process->inputDevices;
        if (!ring.mic() || ring.confirmedZoom())
            route.clientOutputs = process->outputDevices;
    }
    return route;
}

} // namespace

std::function<bool()> BlackHoleIO::open(AudioDeviceId device, AudioProcessId client,
                                        const std::shared_ptr<BlackHoleBuffer>& ring)
{
    const bool mic = ring->mic();
    const WatchedRoute opened = watchedRoute(*audioGraph(), client, *ring);
    if (!opened.routes || device != (mic ? opened.routes->mic : opened.routes->speaker))
        return {};
    if (!mic && permissionStatus(Permission::microphone) != PermissionStatus::authorized)
        return {};

    const AudioStream::Options options{
        .name = mic ? "Sollerin voice" : "Sollerin listening",
        .device = device,
        .direction = mic ? AudioDirection::output : AudioDirection::input,
        .rate = driver::sampleRate,
        .channels = mic ? BlackHoleRoutes::micChannels : BlackHoleRoutes::speakerChannels,
        .ended = [ring] { ring->fail(DeviceLoss::streamRouteEvent); },
    };
    // Created before the stream, so that changes while the stream opens are compared with the
    // earlier state too.
    std::shared_ptr watch = AudioWatch::create([=](const AudioGraph& graph) {
        if (watchedRoute(graph, client, *ring) != opened)
            ring->fail(DeviceLoss::streamRouteEvent);
    });
    std::shared_ptr stream = AudioStream::open(options, [ring](const AudioCycle& cycle) { ring->process(cycle); });
    if (!stream || !watch) {
        ring->clear();
        return {};
    }

    return [ring, stream = std::move(stream), watch = std::move(watch)]() mutable {
        // The ring retires first, so events caused by the teardown add no loss, and the stream is
        // asked before it is released. A second call finds no stream and answers false.
        ring->clear();
        const bool lasted = stream && !stream->ended();
        stream.reset();
        watch.reset();
        return lasted;
    };
}

} // namespace sollerin
