/*
 * Publishes the two devices and serves the audio driver behind them over a local packet socket.
 * Startup takes the lock, publishes the devices and only then listens, so a client that can
 * connect finds them there. One loop then waits on the socket and its connections, passes requests
 * to the driver and sends back verdicts, while the streams' callbacks feed the same driver with
 * cycles. The lease hangs on the connection that last set something: when that one ends, so does
 * the lease.
 */
#include "runtime/audio_driver/DriverService.h"

#include "Sollerin/audio/DriverSocket.h"
#include "platform/audio/AudioServer.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"

#include <QFile>

#include <poll.h>
#include <sys/stat.h>
#include <thread>

namespace sollerin {
namespace {

constexpr auto publishLimit = 5s;
constexpr int idleCheckMilliseconds = 500;
constexpr std::size_t maxConnections = 16;

QString uid(const char* name)
{
    return driver::uidPrefix + QString(name);
}

bool hasChannels(const QString& deviceUid, AudioDirection direction)
{
    const auto graph = audioGraph();
    const AudioDevice* device = graph->deviceWithUid(deviceUid);
    return device && device->channels(direction) == 2;
}

} // namespace

std::unique_ptr<DriverService> DriverService::create()
{
    if (!makePrivateFolder(folders::privateRuntime()))
        return nullptr;
    auto lock = lockPrivateFile(folders::privateRuntime() + "/audio-driver.lock", 1s);
    if (!lock)
        return nullptr;

    std::unique_ptr<DriverService> service(new DriverService);
    service->onlyDriverLock_ = std::move(*lock);
    if (!service->publishDevices())
        return nullptr;

    // With the lock held, a socket that is still there was left by a driver that died.
    QFile::remove(driver::socketPath());
    auto listener = listenAt(driver::socketPath(), SocketKind::packets);
    if (!listener)
        return nullptr;
    service->listener_ = std::move(*listener);
    return service;
}

DriverService::~DriverService()
{
    // The lock is a member and is let go only after this body, so the path is cleared before
    // another driver can take the lock and listen there itself.
    if (listener_)
        QFile::remove(driver::socketPath());
}

bool DriverService::publishDevices()
{
    mic_ = AudioStream::publish({.uid = uid("mic"), .name = "Sollerin™ Mic", .direction = AudioDirection::input},
                                [this](const AudioCycle& cycle) { driver_.playMic(cycle, uptime()); });
    speaker_ =
        AudioStream::publish({.uid = uid("speaker"), .name = "Sollerin™ Speaker", .direction = AudioDirection::output},
                             [this](const AudioCycle& cycle) { driver_.hearSpeaker(cycle, uptime()); });
    // A stream that could not be published ends the wait at once; otherwise the graph is asked
    // about every 5 ms for up to 5 s.
    for (const Deadline deadline(publishLimit); mic_ && speaker_ && !deadline.hasPassed();) {
        if (hasChannels(uid("mic"), AudioDirection::input) && hasChannels(uid("speaker"), AudioDirection::output))
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

bool DriverService::obsolete()
{
    struct stat program {};
    // A link count of 0 means that the running program's file was deleted or replaced by a rename;
    // rewriting it in place would not show. Asking for the lease first also clears one that has
    // lapsed.
    return !driver_.leased(uptime()) && connections_.empty() && stat("/proc/self/exe", &program) == 0 &&
           program.st_nlink == 0;
}

void DriverService::run()
{
    while (!mic_->ended() && !speaker_->ended() && !obsolete()) {
        std::vector<pollfd> watched{{listener_.get(), POLLIN, 0}};
        for (const FileDescriptor& connection : connections_)
            watched.push_back({connection.get(), POLLIN, 0});
        // The time limit has the loop's conditions checked about twice a second even when no
        // packet comes.
        poll(watched.data(), watched.size(), idleCheckMilliseconds);

        for (const pollfd& event : std::span(watched).subspan(1)) {
            if (event.revents == 0 || answer(event.fd))
                continue;
            // An application that died must not be heard any longer.
            if (event.fd == holder_) {
                driver_.release();
                // Descriptor numbers are reused, so a later connection with this number must not
                // pass for the holder.
                holder_ = -1;
            }
            std::erase_if(connections_, [&](const FileDescriptor& connection) { return connection.get() == event.fd; });
        }

        // Accepted only after ended connections are gone: the new descriptor may reuse one of
        // their numbers, and a place freed in this turn already counts towards the limit of 16.
        auto newcomer = watched.front().revents != 0 ? acceptFrom(listener_.get()) : FileDescriptor();
        if (newcomer && peerIsCurrentUser(newcomer.get()) && connections_.size() < maxConnections)
            connections_.push_back(std::move(newcomer));
    }
}

// False makes the caller drop the connection. A refused request still gets its reply and keeps the
// connection.
bool DriverService::answer(int connection)
{
    constexpr int headerBytes = 1 + driver::selectorBytes;
    const auto request = receivePacket(connection, driver::maxPacketBytes, Deadline(0s));
    if (!request || request->bytes.size() < headerBytes)
        return false;

    const char verb = request->bytes.front();
    const QByteArray selector = request->bytes.sliced(1, driver::selectorBytes);
    std::optional<QByteArray> value;
    if (verb == driver::getVerb) {
        value = driver_.get(selector, uptime());
    } else if (verb == driver::hasVerb && AudioDriver::has(selector)) {
        // An empty value still means accepted; only an absent one is answered with a refusal.
        value.emplace();
    } else if (verb == driver::setVerb && driver_.set(selector, request->bytes.sliced(headerBytes), uptime())) {
        value.emplace();
        holder_ = connection;
    }
    return sendPacket(connection, value ? driver::acceptedVerdict + *value : QByteArray(1, driver::refusedVerdict));
}

} // namespace sollerin
