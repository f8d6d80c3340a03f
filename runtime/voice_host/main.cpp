/*
 * Answers framed JSON requests from standard input, one at a time, with framed replies on standard
 * output. main owns the server pointer, which is empty until initializeRuntime fills it and which
 * listDevices then needs. A request without an answer, the end of the input or a failed write ends
 * the process with a failure; only close ends it with success.
 */
#include "platform/audio/AudioServer.h"
#include "platform/audio/PipeWireConnection.h"
#include "platform/core/ChildProcess.h"
#include "runtime/voice_host/Frames.h"
#include "runtime/voice_host/Release.h"

#include <unistd.h>

using namespace sollerin;

namespace {

Json deviceList(const AudioGraph& graph, AudioDirection direction)
{
    Json devices = Json::array();
    // By reference, because isDefault compares addresses: a copy would never be the default
    // device.
    for (const AudioDevice& device : graph.devices) {
        if (const int channels = device.channels(direction); channels > 0) {
            devices.push_back({{"name", device.name},
                               {"channels", channels},
                               {"isDefault", graph.defaultDevice(direction) == &device}});
        }
    }
    return {{"type", "deviceList"}, {"devices", devices}};
}

// Nothing for a request that is unknown, comes too early or cannot be met.
std::optional<Json> answer(const Json& request, std::shared_ptr<AudioServer>& server)
{
    const auto type = textAt(request, "type");
    const auto kind = textAt(request, "kind");
    // A hello with another protocol or build matches no branch below and gets nothing, which ends
    // the process.
    if (type == "hello" && integerAt(request, "protocol") == 1 &&
        textAt(request, "buildCommit") == voice_host::buildCommit)
        return Json{{"type", "ready"}};
    // The descriptor is adopted once: with a server in place, a second request gets nothing.
    if (type == "initializeRuntime" && !server) {
        server = AudioServer::create(PipeWireConnection::adopt(Command::attachmentDescriptor));
        return server ? std::optional(Json{{"type", "runtimeReady"}}) : std::nullopt;
    }
    if (type == "listDevices" && server && (kind == "input" || kind == "output"))
        return deviceList(*server->graph(), kind == "input" ? AudioDirection::input : AudioDirection::output);
    if (type == "close")
        return Json{{"type", "closed"}};
    return std::nullopt;
}

} // namespace

// Lists the audio devices from inside a sandbox, through the connection to the sound server that it is handed.
int main()
{
    std::shared_ptr<AudioServer> server;
    while (const auto request = voice_host::readFrame(STDIN_FILENO)) {
        const auto reply = answer(*request, server);
        if (!reply || !voice_host::writeFrame(STDOUT_FILENO, *reply))
            break;
        // Looked at after the write, so that the other end has its reply before the process goes.
        if (textAt(*reply, "type") == "closed")
            return EXIT_SUCCESS;
    }
    return EXIT_FAILURE;
}
