/*
 * Serves control requests over a Unix socket whose name is new for each run. The main thread
 * accepts connections, a background worker reads and verifies each request, the handler runs back
 * on the main thread, and the waiting worker writes the answer. One object holds all that belongs
 * to a run, and workers refer to it weakly, so dropping it on stop also drops requests still on
 * their way. The socket's file is tied to that object and goes with it.
 */
#include "Sollerin/control/LocalControlServer.h"

#include "Sollerin/control/ControlWire.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "platform/core/Folders.h"
#include "platform/core/Pipes.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/Random.h"
#include "platform/security/SocketPeer.h"

#include <QFile>

#include <condition_variable>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr size_t maxConnections = 4;
constexpr int listenBacklog = 8;
constexpr int maxAcceptsAtOnce = 8;
constexpr qsizetype instanceBytes = 8;
constexpr auto handlerTimeLimit = 2s;
constexpr auto zoomSelfMicTimeLimit = 4s;

// Carries the first answer from the main thread to the worker that waits for it.
class PendingReply {
public:
    // None says that the request was dropped.
    void deliver(std::optional<Reply> reply)
    {
        // A handler may answer more than once. The flag keeps the first answer, even if that was
        // none, and a later one changes nothing.
        const std::scoped_lock lock(mutex_);
        if (!std::exchange(delivered_, true))
            reply_ = std::move(reply);
        arrived_.notify_one();
    }

    // A handler that has begun in time is waited for, however long it takes.
    void markRunning()
    {
        const std::scoped_lock lock(mutex_);
        running_ = true;
    }

    // Waits in two stages. With a 2 second limit, a handler that starts at 1.9 seconds and needs 3
    // more is waited for until 4.9. If none has started by 2 seconds, this returns none and the
    // connection closes without an answer.
    std::optional<Reply> wait(const Deadline& deadline)
    {
        std::unique_lock lock(mutex_);
        const auto isDelivered = [this] { return delivered_; };
        if (!arrived_.wait_for(lock, deadline.remaining(), isDelivered) && running_)
            arrived_.wait(lock, isDelivered);
        return reply_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool running_ = false;
    bool delivered_ = false;
    std::optional<Reply> reply_;
};

// The socket's name in its folder. It is removed only while it is still the file that this run made.
class SocketFile {
public:
    SocketFile(FileDescriptor folder, QByteArray name)
        : folder_(std::move(folder))
        , name_(std::move(name))
        , made_(identity())
    {
    }
    ~SocketFile()
    {
        // If the name now belongs to another file, or no file was recognised at the start, nothing
        // is removed.
        if (made_ && identity() == made_)
            unlinkat(folder_.get(), name_, 0);
    }

    bool isOurs() const { return made_.has_value(); }

    // The mode that bind gave the file depends on the umask, so it is set again and read back.
    bool isPrivate() const
    {
        if (!made_ || fchmodat(folder_.get(), name_, socketMode, 0) != 0)
            return false;
        struct stat status {};
        // Device and inode are compared after the mode change, so a file swapped in meanwhile does
        // not pass. The mask includes the set-id and sticky bits, so the mode must be exactly
        // 0600.
        return identity(&status) == made_ && (status.st_mode & 07777) == socketMode;
    }

private:
    using Identity = std::pair<dev_t, ino_t>;
    static constexpr mode_t socketMode = 0600;

    // Device and inode of the name, or none unless it is a socket owned by this user. A symbolic
    // link is not followed and so does not count as a socket.
    std::optional<Identity> identity(struct stat* seen = nullptr) const
    {
        struct stat status {};
        if (fstatat(folder_.get(), name_, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(status.st_mode) ||
            status.st_uid != getuid())
            return std::nullopt;
        if (seen)
            *seen = status;
        return Identity{status.st_dev, status.st_ino};
    }

    FileDescriptor folder_;
    QByteArray name_;
    // Declared after the folder and the name, because its initialiser looks the file up through
    // both.
    std::optional<Identity> made_;
};

} // namespace

// Everything of one run between `start` and `stop`. Workers hold it weakly and touch it on the main thread only.
class LocalControlServer::Run : public std::enable_shared_from_this<Run> {
public:
    Run(LocalControlServer& server, QString id, FileDescriptor listener, std::unique_ptr<SocketFile> file,
        ControlHandler handler)
        : id(std::move(id))
        , server_(server)
        , handler_(std::move(handler))
        , listener_(std::move(listener))
        , file_(std::move(file))
        , watch_(listener_.get(), DescriptorWatch::Event::readable, [this] { accept(); })
    {
    }

    ~Run()
    {
        // Shutting down wakes a worker that is blocked on its connection. The descriptor is not
        // closed here, since the worker still owns it and its number could be reused while in use.
        for (const auto& client : clients_) {
            if (const auto connection = client.lock())
                shutdown(connection->get(), SHUT_RDWR);
        }
    }

    const QString id;

private:
    struct Call {
        ControlRequest request;
        std::optional<DeviceStartPeer> peer;
        Deadline deadline;
        // Copies of a call share this one object, so the copy posted to the main thread answers
        // the worker's copy.
        std::shared_ptr<PendingReply> reply = std::make_shared<PendingReply>();
    };

    void accept()
    {
        // The bound keeps a burst of connections from holding the main thread.
        for (int count = 0; count < maxAcceptsAtOnce; ++count) {
            auto connection = std::make_shared<FileDescriptor>(acceptFrom(listener_.get()));
            if (!*connection)
                return;
            // An entry expires when its worker lets go of the connection, so what remains is the
            // number of live connections. With four of them, a fifth is accepted and closed at
            // once.
            std::erase_if(clients_, [](const auto& client) { return client.expired(); });
            // A connection that could block a worker beyond its deadline is closed unanswered, like a surplus one.
            if (clients_.size() >= maxConnections || !peerIsCurrentUser(connection->get()) ||
                !server_.calls_.setNonBlocking(connection->get()))
                continue;

            clients_.push_back(connection);
            // The id and the verifier are copied, because the worker must not reach into the run,
            // which may end at any time.
            runInBackground(
                [connection = std::move(connection), run = weak_from_this(), id = id, verify = server_.verify_] {
                    if (const auto reply = serve(connection->get(), run, id, verify))
                        writeControlReply(connection->get(), *reply);
                });
        }
    }

    static std::optional<Reply> serve(int socket, const std::weak_ptr<Run>& run, const QString& id,
                                      const Verifier& verify)
    {
        const auto request = readControlRequest(socket);
        if (!request)
            return refuse(Refusal::invalid);

        const bool isZoomSelfMic = ZoomSelfMicBinding::actions.contains(request->action);
        // The limit starts once the request has been read, and the verification below counts
        // against it.
        Call call{.request = *request, .deadline = Deadline(isZoomSelfMic ? zoomSelfMicTimeLimit : handlerTimeLimit)};
        if (needsVerifiedPeer(*request))
            call.peer = verify(socket, request->writer, id);
        // Refuses delegated sessions as well as unverified peers. It also guarantees the peer that
        // `handleZoomSelfMic` dereferences.
        if (isZoomSelfMic && !(call.peer && call.peer->handoffClient()))
            return refuse(Refusal::denied);

        postToMain([run, call, isZoomSelfMic] { (isZoomSelfMic ? handleZoomSelfMic : handle)(run, call); });
        return call.reply->wait(call.deadline);
    }

    // The run is kept alive meanwhile, since the handler may stop the server.
    static void handle(const std::weak_ptr<Run>& weakRun, const Call& call)
    {
        // Marked before the deadline is checked. In the other order the worker could give up
        // between the two steps while the handler still went on to act. Once marked, every path
        // must deliver, or the worker waits forever.
        call.reply->markRunning();
        const auto run = weakRun.lock();
        if (!run || call.deadline.hasPassed())
            return call.reply->deliver(std::nullopt);

        const auto& [action, params, writer] = call.request;
        // Set only around the synchronous call, so that a handler can ask who is calling and no
        // peer lingers afterwards.
        run->server_.handoffPeer_ = call.peer;
        Reply reply = DeviceStartBinding::actions.contains(action)
                          ? run->deviceStart_.dispatch(action, params, call.peer, uptime(), run->handler_)
                          : run->handler_(action, params);
        run->server_.handoffPeer_.reset();
        call.reply->deliver(std::move(reply));
    }

    // Does not mark the call as running, so the worker gives up at the 4 second limit even if the
    // handler has begun. An answer after that reaches nobody.
    static void handleZoomSelfMic(const std::weak_ptr<Run>& run, const Call& call)
    {
        const auto withinRequest = [run, deadline = call.deadline] { return !run.expired() && !deadline.hasPassed(); };
        // The handler is copied, so replacing it during the call does no harm. The lock cannot
        // fail after the check, since the run also ends on this thread.
        const auto handler = withinRequest() ? run.lock()->server_.zoomSelfMic : nullptr;
        if (!handler)
            return call.reply->deliver(refuse(Refusal::unavailable));
        handler(call.request.action, call.request.params, *call.peer, withinRequest,
                [pending = call.reply](Reply reply) { pending->deliver(std::move(reply)); });
    }

    LocalControlServer& server_;
    ControlHandler handler_;
    DeviceStartBinding deviceStart_;
    FileDescriptor listener_;
    std::unique_ptr<SocketFile> file_;
    // Declared after the listener, so the watch is destroyed before the descriptor is closed.
    DescriptorWatch watch_;
    std::vector<std::weak_ptr<FileDescriptor>> clients_;
};

LocalControlServer::LocalControlServer(Verifier verify, SocketCalls calls)
    : verify_(std::move(verify))
    , calls_(std::move(calls))
{
    if (!calls_.listen)
        calls_.listen = [](int listener) { return listen(listener, listenBacklog) == 0; };
    if (!calls_.setNonBlocking)
        calls_.setNonBlocking = sollerin::setNonBlocking;
}

LocalControlServer::~LocalControlServer() = default;

// The order matters: the file's mode and the reporting of senders are settled before `listen`, and
// until then no client can connect.
std::expected<void, LocalControlServer::Failure> LocalControlServer::start(ControlHandler handler)
{
    if (!isMainThread())
        qFatal("The control server belongs to the main thread.");
    if (run_)
        return std::unexpected(Failure::running);

    const auto path = folders::privateRuntime();
    // The ownership check of the socket file uses the real user id, so a process with a different
    // effective id is refused first.
    if (geteuid() != getuid() || !makePrivateFolder(path))
        return std::unexpected(Failure::directory);
    // Holding the folder open keeps later checks and the removal on this same folder, even if its
    // path changes. A symbolic link in its place makes the open fail.
    FileDescriptor folder(open(QFile::encodeName(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return std::unexpected(Failure::directory);

    const auto id = QString::fromLatin1(randomBytes(instanceBytes).toHex());
    const QString name = id + ".sock";
    auto listener = bindAt(path + '/' + name, SocketKind::stream);
    if (!listener)
        return std::unexpected(Failure::socket);
    // From here on, a failure removes the file again if it is still the one bound above.
    auto file = std::make_unique<SocketFile>(std::move(folder), name.toLatin1());
    if (!file->isPrivate() || !reportSenders(listener->get()) || !calls_.listen(listener->get()))
        return std::unexpected(Failure::socket);

    run_ = std::make_shared<Run>(*this, id, std::move(*listener), std::move(file), std::move(handler));
    runInBackground(DeviceStartPeer::warmUp);
    return {};
}

void LocalControlServer::stop()
{
    // If a handler calls this, the reference held in `handle` keeps the run alive until that
    // handler has returned.
    run_.reset();
}

std::optional<QString> LocalControlServer::id() const
{
    return run_ ? std::optional(run_->id) : std::nullopt;
}

} // namespace sollerin
