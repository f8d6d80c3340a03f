#include "platform/core/PrivateFiles.h"
#include "platform/ui/FileManager.h"
#include "tests/support/main/Testing.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

using namespace sollerin;

namespace {

// A file manager on the session bus that remembers what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
            return false;
        shown += message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }

    QStringList shown;
};

} // namespace

TEST(FileManager, SelectsTheItemOrElseOpensItsFolder)
{
    QTemporaryDir folder;
    const QString launches = folder.filePath("launches");
    writeTestScript(folder.filePath("bin/xdg-open"), "echo \"$1\" >>'" + launches.toUtf8() + "'");
    qputenv("PATH", folder.filePath("bin").toUtf8() + ':' + qgetenv("PATH"));
    const QString item = folder.filePath("Plug-Ins/Sollerin driver.driver");

    revealInFileManager(item);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(launches); }));
    EXPECT_EQ(readFile(launches, 4096), QUrl::fromLocalFile(folder.filePath("Plug-Ins")).toString().toUtf8() + '\n');

    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager");
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    revealInFileManager(item);
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)});
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(launches, 4096)->count('\n'), 1);
    bus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
}
