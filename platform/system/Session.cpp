/*
 * Lets a second start of the application reach the running one, and turns termination signals into
 * an orderly end of the run loop. Both paths end in socket notifiers, so nothing happens until the
 * run loop turns.
 */
#include "platform/system/Session.h"

#include "platform/core/UnixSocket.h"

#include <QCoreApplication>
#include <csignal>
#include <sys/eventfd.h>

namespace sollerin {
namespace {

QString socketPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return folder.isEmpty() ? QString() : folder + '/' + name + ".reopen";
}

int signalEvent = -1;

} // namespace

bool Reopening::ask(const QString& name)
{
    const QString path = socketPath(name);
    return !path.isEmpty() && connectTo(path, SocketKind::packets);
}

Reopening::Reopening(const QString& name, std::function<void()> reopen)
{
    // A connection of the wrong kind shows whether somebody listens, without asking them to come forward.
    const QString path = socketPath(name);
    if (path.isEmpty() || connectTo(path, SocketKind::stream) == std::unexpected(EPROTOTYPE))
        return;
    // The socket file of a process that died stays behind and would make binding to the path fail.
    QFile::remove(path);
    auto listener = listenAt(path, SocketKind::packets);
    if (!listener)
        return;

    path_ = path;
    listener_ = std::move(*listener);
    notifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, reopen = std::move(reopen)] {
        if (acceptFrom(listener_.get()))
            reopen();
    });
}

Reopening::~Reopening()
{
    // The path is set only after listening succeeded, so an instance that gave up leaves the
    // other's socket alone.
    if (!path_.isEmpty())
        QFile::remove(path_);
}

void exitRunLoopOnSignals()
{
    signalEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalEvent, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        // The counter is not read back, so an enabled notifier would keep firing.
        notifier->setEnabled(false);
        QCoreApplication::exit();
    });

    struct sigaction action = {};
    // A signal handler may do very little; writing to a descriptor is allowed, and the run loop
    // does the rest.
    action.sa_handler = [](int) { eventfd_write(signalEvent, 1); };
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

} // namespace sollerin
