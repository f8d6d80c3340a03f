/*
 * Exchanges requests and answers with the audio driver's process over a packet socket, and finds
 * its devices in the system's audio graph. create() connects, launching the driver if necessary,
 * and yields a bus only if the driver has the required selectors. set() and read() both go through
 * ask(), which handles one request at a time. After a failed exchange the socket stays closed, so
 * later requests yield nothing and a new bus is needed.
 */
#include "Sollerin/audio/SystemDeviceBus.h"

#include "Sollerin/audio/DriverProtocol.h"
#include "Sollerin/audio/DriverSocket.h"
#include "Sollerin/common/Helper.h"
#include "platform/audio/AudioServer.h"
#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"

namespace sollerin {
namespace {

constexpr auto startLimit = 8s;
constexpr auto answerLimit = 1s;

// Tries a driver that is already running first. Otherwise it launches one, waiting at most 8
// seconds, and lets the second connection attempt alone decide the outcome.
std::expected<FileDescriptor, int> connectToDriver()
{
    if (!makePrivateFolder(folders::privateRuntime()))
        return std::unexpected(EACCES);
    if (auto socket = connectTo(driver::socketPath(), SocketKind::packets))
        return socket;
    // The program returns once its devices are published, and leaves the driver running.
    runBounded(helper(SystemDeviceBus::driverPath(), {}).grantDesktop(), {.timeout = startLimit});
    return connectTo(driver::socketPath(), SocketKind::packets);
}

} // namespace

QString SystemDeviceBus::driverPath()
{
    return Bundle::main().path() + "/Contents/Library/Audio/Sollerin.driver";
}

bool SystemDeviceBus::installed()
{
    return isExecutableFile(driverPath()) && AudioServer::shared();
}

std::shared_ptr<SystemDeviceBus> SystemDeviceBus::create()
{
    const auto server = AudioServer::shared();
    // Without an audio server no driver is launched.
    auto socket = server ? connectToDriver() : std::unexpected(ENOENT);
    const auto peer = socket ? peerOfSocket(socket->get()) : std::nullopt;
    if (!peer)
        return nullptr;

    std::shared_ptr<SystemDeviceBus> bus(new SystemDeviceBus(std::move(*socket), peer->pid));
    // The driver may have been running before this connection, so it is asked for each selector
    // the bus depends on.
    for (const char* selector : {driver::positionSelector, driver::epochWriteSelector, driver::captureSelector}) {
        if (!bus->ask(driver::hasVerb, selector))
            return nullptr;
    }
    return server->settle() ? bus : nullptr;
}

SystemDeviceBus::SystemDeviceBus(FileDescriptor socket, pid_t driverProcess)
    : socket_(std::move(socket))
    , driverProcess_(driverProcess)
{
}

std::optional<QByteArray> SystemDeviceBus::ask(char verb, std::string_view selector, const QByteArray& data)
{
    // The selector has a fixed width and no separator in the packet, and a shorter one would be
    // read past its end.
    if (!socket_ || selector.size() != driver::selectorBytes)
        return std::nullopt;
    const bool sent = sendPacket(socket_.get(), verb + QByteArray(selector.data(), driver::selectorBytes) + data);
    const auto answer =
        sent ? receivePacket(socket_.get(), driver::maxPacketBytes, Deadline(answerLimit)) : std::nullopt;
    if (!answer) {
        // An answer that came late would be taken for that of the next request.
        socket_.close();
        return std::nullopt;
    }
    // A refusal yields nothing but keeps the socket open. An accepted answer without data is an
    // empty array, which set() counts as success.
    return answer->bytes.startsWith(driver::acceptedVerdict) ? std::optional(answer->bytes.sliced(1)) : std::nullopt;
}

bool SystemDeviceBus::set(std::string_view selector, const QByteArray& data)
{
    return ask(driver::setVerb, selector, data).has_value();
}

std::optional<QByteArray> SystemDeviceBus::read(std::string_view selector)
{
    return ask(driver::getVerb, selector);
}

std::optional<AudioDeviceId> SystemDeviceBus::endpoint(std::string_view name)
{
    const auto graph = audioGraph();
    const AudioDevice* device =
        graph->deviceWithUid(driver::uidPrefix + QString::fromUtf8(name.data(), std::ssize(name)));
    // The UID alone is not enough: the device must belong to the process at the other end of the
    // socket, be virtual, and not be a system default.
    if (!device || device->owner != driverProcess_ || device->transport != AudioTransport::virtualDevice ||
        graph->isDefault(device->id))
        return std::nullopt;
    return device->id;
}

bool SystemDeviceBus::running(AudioDeviceId device)
{
    const auto graph = audioGraph();
    const AudioDevice* found = graph->device(device);
    // A device that has left the graph counts as not running.
    return found && found->running;
}

} // namespace sollerin
