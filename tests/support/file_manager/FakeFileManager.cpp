/*
 * Takes the ShowItems calls made to the session bus's file manager service and appends their items
 * to a public list. The constructor claims the object path and the service name, incoming calls
 * then arrive at handleMessage, and the destructor gives both back before closing the connection.
 */
#include "tests/support/file_manager/FakeFileManager.h"

#include <QDBusMessage>

namespace sollerin {
namespace {

const QString connectionName = "fake-file-manager";
const QString service = "org.freedesktop.FileManager1";

} // namespace

FakeFileManager::FakeFileManager()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The object goes up before the name, so a caller that finds the service also finds the
    // object.
    serving_ = bus_.registerVirtualObject("/org/freedesktop/FileManager1", this) && bus_.registerService(service);
}

FakeFileManager::~FakeFileManager()
{
    bus_.unregisterService(service);
    bus_.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus(connectionName);
}

bool FakeFileManager::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.interface() != service || message.member() != "ShowItems")
        return false;
    // A call without arguments yields an invalid QVariant here, which adds nothing to the list.
    shown += message.arguments().value(0).toStringList();
    connection.send(message.createReply());
    return true;
}

} // namespace sollerin
