#include "platform/ui/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace sollerin {
namespace {

// A file manager that is started by the bus to answer may take a moment; the folder is the fall-back after that.
constexpr int answerMilliseconds = 5'000;

} // namespace

void revealInFileManager(const QString& path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).path());
    auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems");
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();

    // Without a session bus the call fails at once, and the watcher still reports it from the event loop.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, answerMilliseconds),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* call) {
        if (call->isError())
            QDesktopServices::openUrl(folder);
        call->deleteLater();
    });
}

} // namespace sollerin
