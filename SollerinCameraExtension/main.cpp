// The per-user service that publishes the webcam. It runs from activation until the user's session ends.

#include "SollerinCameraExtension/WebcamProvider.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/UnixSocket.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    using namespace sollerin;
    const QCoreApplication application(argc, argv);
    if (!makePrivateFolder(folders::privateRuntime()))
        return 1;
    // Whoever holds the lock is the one service, so any socket that it finds is stale.
    const auto lock = lockPrivateFile(sinkSocketPath() + ".lock");
    if (!lock)
        return lock.error() == FileError::locked ? 0 : 1;
    QFile::remove(sinkSocketPath());
    auto listener = listenAt(sinkSocketPath(), SocketKind::packets);
    if (!listener)
        return 1;

    const WebcamProvider provider(std::move(*listener));
    return QCoreApplication::exec();
}
