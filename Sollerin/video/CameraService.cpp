/*
 * Keeps a per-user copy of the camera extension installed, registered for login and running.
 * Activation first settles whether the copy on disk is installed, replaced or kept, then writes
 * the autostart entry, and only then stops or starts the process. A connection to the sink socket
 * tells whether a service runs and which process it is. No state is held here between calls.
 */
#include "Sollerin/video/CameraService.h"

#include "Sollerin/video/DeviceInstallation.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/Seal.h"
#include "platform/security/SocketPeer.h"
#include "webcam_shared/SinkStream.h"
#include "webcam_shared/Webcam.h"

#include <QDir>
#include <QSaveFile>
#include <csignal>
#include <filesystem>
#include <thread>

namespace sollerin::CameraService {
namespace {

constexpr auto changeLimit = 5s;

QString program()
{
    return Bundle(installedPath()).program("SollerinCameraExtension");
}

// None for a bundle with another identifier or without a usable version. The pattern admits an
// optional sign and digits, so "1.2" has no version, and `toLongLong` reports a number beyond 64
// bits.
std::optional<qint64> versionOf(const Bundle& bundle)
{
    const QString text = textAt(bundle.info(), "CFBundleVersion").value_or(QString());
    bool inRange = false;
    const qint64 version = text.toLongLong(&inRange);
    return bundle.identifier() == Webcam::extensionID && inRange && matchesWhole(text, "[+-]?[0-9]+")
               ? std::optional(version)
               : std::nullopt;
}

std::optional<ProcessReading> running()
{
    const auto connection = connectTo(sinkSocketPath(), SocketKind::packets);
    return connection ? peerOfSocket(connection->get()) : std::nullopt;
}

// Looks at once and then every 20 ms, for at most `changeLimit`.
bool eventually(const std::function<bool()>& condition)
{
    for (const Deadline deadline(changeLimit); !deadline.hasPassed(); std::this_thread::sleep_for(20ms)) {
        if (condition())
            return true;
    }
    return false;
}

// No service counts as stopped. SIGTERM only asks the process to end, so this waits until its
// reading is no longer current.
bool stopRunning()
{
    const auto service = running();
    return !service || (kill(service->pid, SIGTERM) == 0 && eventually([&] { return !service->current(); }));
}

// True says only that the process was started; `activate` still waits for its socket.
bool launch()
{
    auto child = ChildProcess::launch(
        Command{.executable = program(), .environment = {{"PATH", "/usr/bin:/bin"}}, .directory = "/"}.grantDesktop());
    if (child)
        std::move(*child).detach();
    return child.has_value();
}

// The copy is staged beside its final place and its seal is checked there. The old copy is removed
// only after that, so a failed copy or a bad seal leaves it untouched.
bool install(const QString& team)
{
    const QString staged = installedPath() + ".new";
    if (!makePrivateFolder(QFileInfo(staged).path()) || !QDir(staged).removeRecursively())
        return false;
    std::error_code error;
    std::filesystem::copy(DeviceInstallation::ext().toStdString(), staged.toStdString(),
                          std::filesystem::copy_options::recursive, error);
    return !error && DeviceInstallation::valid(staged, Webcam::extensionID, team) &&
           QDir(installedPath()).removeRecursively() && QDir().rename(staged, installedPath());
}

bool enableAtLogin()
{
    // A desktop entry is unescaped twice: as a value, and then as a command line.
    QString quoted = program().replace('\\', R"(\\\\)").replace('%', "%%");
    // Backslashes are escaped before this loop, which adds some of its own. A $ is written as \\$,
    // which the first unescaping turns into \$ and the second into $.
    for (const QChar special : {'"', '`', '$'})
        quoted.replace(special, QString(R"(\\)") + special);
    QSaveFile entry(autostartEntry());
    return QDir().mkpath(QFileInfo(entry).path()) && entry.open(QIODevice::WriteOnly) &&
           entry.write(QString("[Desktop Entry]\nType=Application\nName=%1\nNoDisplay=true\nExec=\"%2\"\n")
                           .arg(Webcam::name, quoted)
                           .toUtf8()) > 0 &&
           entry.commit();
}

} // namespace

QString installedPath()
{
    return folders::applicationSupport() + "/Sollerin Extensions/" + Webcam::extensionID + ".systemextension";
}
QString autostartEntry()
{
    return folders::configuration() + "/autostart/" + Webcam::extensionID + ".desktop";
}

// Versions compare as numbers, so 12 replaces 9. Equal versions, or one that cannot be read, give
// false.
bool replaces(const QString& offeredBundle, const QString& installedBundle)
{
    const auto offered = versionOf(Bundle(offeredBundle));
    const auto installed = versionOf(Bundle(installedBundle));
    return offered && installed && *installed < *offered;
}

Activation activate(const QString& team)
{
    // A copy that is damaged, or another team's, could never serve our link, so it counts as absent.
    const bool present = DeviceInstallation::valid(installedPath(), Webcam::extensionID, team);
    const bool installs = !present || replaces(DeviceInstallation::ext(), installedPath());
    // An intact copy that is not replaced must match the offered version: installed 9 with offered
    // 8 fails here instead of being downgraded.
    if (!installs && versionOf(Bundle(installedPath())) != versionOf(Bundle(DeviceInstallation::ext())))
        return Activation::failed;
    if ((installs && !install(team)) || !enableAtLogin())
        return Activation::failed;
    // The new copy and its autostart entry are in place by now, so a process that will not end in
    // time only delays the change.
    if (installs && !stopRunning())
        return Activation::afterRestart;
    return running() || (launch() && eventually([] { return running().has_value(); })) ? Activation::completed
                                                                                       : Activation::failed;
}

void launchIfEnabled()
{
    const auto& team = DeviceInstallation::team();
    if (team && !running() && DeviceInstallation::valid(installedPath(), Webcam::extensionID, *team))
        launch();
}

void deactivate()
{
    QFile::remove(autostartEntry());
    if (QFileInfo::exists(installedPath()))
        stopRunning();
    // Removes the whole parent folder, and with it a staged copy that an interrupted install left
    // behind.
    QDir(QFileInfo(installedPath()).path()).removeRecursively();
}

} // namespace sollerin::CameraService
