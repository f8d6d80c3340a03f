/*
 * Removes the application, an audio driver or the downloaded speech files, and reports the outcome
 * as a sentence through completion. review finds the location and asks the user, and confirm tests
 * everything again before it acts. From there one of three paths follows: a downloaded vendor
 * uninstaller, a look at the driver in the file manager, or a move to the Trash. confirm sets
 * busy_ and finish clears it, so each path must end in finish or no further removal can start.
 * Slow file work runs in the background.
 */
#include "Sollerin/maintenance/AppRemoval.h"

#include "Sollerin/audio/DriverSocket.h"
#include "Sollerin/maintenance/Download.h"
#include "Sollerin/maintenance/VendorUninstaller.h"
#include "Sollerin/video/CameraService.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Folders.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"
#include "platform/ui/FileManager.h"
#include "platform/ui/Sheet.h"
#include "webcam_shared/Webcam.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr auto vendorTimeLimit = 35s;
constexpr auto driverEndLimit = 5s;

struct Question {
    QString message;
    QString information;
    QString button;
};

// The vendor is looked up first and in the same way as in confirm, so the text that the user
// agrees to matches the step that follows.
Question questionFor(const QString& component)
{
    if (const auto vendor = VendorUninstaller::of(component, Bundle::main().info()))
        return {
            "Remove " + vendor->deviceName + " from this Mac?",
            "This system driver may be used by other apps. Quit calls and audio apps first. Download the verified Existential Audio uninstaller and finish in Apple Installer. macOS may require an administrator or a restart.",
            "Prepare installer"};
    if (component == "driver")
        return {
            "Review the Sollerin audio driver in Finder?",
            "Quit all audio apps. Move only the selected Sollerin.driver to the Trash and approve the change in macOS. Restart when convenient.",
            "Reveal driver"};
    if (component == "runtime")
        return {
            "Move downloaded voices and models to Trash?",
            "Only the local Sollerin runtime will move. Offline speech will need to be set up again. Profiles, account and diagnostics stay on this Mac.",
            "Move to Trash"};
    return {
        "Move Sollerin to Trash and quit?",
        "Shared audio drivers, voice files, MCP entries, saved settings and Keychain data stay in place. Remove optional drivers and files first. If you have enabled the camera extension, follow the macOS removal prompt.",
        "Move to Trash"};
}

// The folder must belong to the current user and hold at least one of the markers, so one that
// merely has the right name isn't offered for removal.
bool isOwnSpeechRuntime(const QString& folder)
{
    const QStringList markers = {"voice-models", "voice-runtime", "shared-asr-models", "parley-desk-asr"};
    return QFileInfo(folder).ownerId() == getuid() && std::ranges::any_of(markers, [&](const QString& marker) {
               return QFileInfo::exists(folder + '/' + marker);
           });
}

// The name, the place and the identifier must all fit, so a copy that was started from elsewhere
// can't put itself in the Trash.
bool isInstalledApplication(const Bundle& bundle)
{
    return bundle.path().endsWith("/Sollerin.app") && folders::isInstalledLocation(bundle.path()) &&
           bundle.identifier() == Webcam::appID;
}

// Our audio driver outlives the application on purpose, so one that runs from the removed bundle would keep its
// devices published from the Trash.
std::optional<ProcessReading> driverRunningFrom(const QString& bundle)
{
    const auto connection = connectTo(driver::socketPath(), SocketKind::packets);
    const auto driver = connection ? peerOfSocket(connection->get()) : std::nullopt;
    // The slash keeps a longer neighbour out: a program in Sollerin.app2 doesn't count as running
    // from Sollerin.app.
    return driver && driver->path.startsWith(bundle + '/') ? driver : std::nullopt;
}

// The process is known by its launch, since its program has moved by now.
void end(const ProcessLaunch& process)
{
    // Comparing the whole launch and not just the number keeps a process that was later given the
    // same number from being taken for this one.
    const auto runs = [&] { return ProcessLaunch::of(process.pid) == process; };
    if (!runs() || kill(process.pid, SIGTERM) != 0)
        return;
    // Looks every 20 ms for at most five seconds, then gives up without a stronger signal.
    for (const Deadline deadline(driverEndLimit); runs() && !deadline.hasPassed();)
        std::this_thread::sleep_for(20ms);
}

bool moveToTrash(const QString& location)
{
    QString trashed;
    // The report of success isn't enough: the item must exist in the Trash and be gone from its
    // old place.
    return QFile::moveToTrash(location, &trashed) && QFileInfo::exists(trashed) && !QFileInfo::exists(location);
}

} // namespace

AppRemoval::AppRemoval(QString driverFolder)
    : driverFolder_(std::move(driverFolder))
{
}
// Defined here because destroying download_ needs the complete type of Download.
AppRemoval::~AppRemoval() = default;

// Gives the location only if the component is installed and passes its own test. An unknown name
// leaves the location empty, which fails the folder test at the end.
std::optional<QString> AppRemoval::target(const QString& component) const
{
    // No slash is added, so driverFolder_ has to end with one.
    const QString driver = driverFolder_ + "Sollerin.driver";
    const QString runtime = folders::applicationSupport() + "/Sollerin/Runtime";
    QString location;
    if (component == "blackhole2")
        location = driverFolder_ + "BlackHole2ch.driver";
    else if (component == "blackhole16")
        location = driverFolder_ + "BlackHole16ch.driver";
    else if (component == "driver" && Bundle(driver).identifier() == "com.quorvanestudio.sollerin.audio")
        location = driver;
    else if (component == "runtime" && isOwnSpeechRuntime(runtime))
        location = runtime;
    else if (component == "trashApp" && isInstalledApplication(Bundle::main()))
        location = Bundle::main().path();

    const QFileInfo info(location);
    // The canonical path has all links resolved. If the driver folder or anything above it is a
    // link, the two differ and nothing is returned, so a removal can't land somewhere else.
    return info.isDir() && info.canonicalFilePath() == location ? std::optional(location) : std::nullopt;
}

QStringList AppRemoval::available() const
{
    // The application itself is left out, although target knows it as trashApp.
    QStringList components = {"blackhole2", "blackhole16", "driver", "runtime"};
    components.removeIf([this](const QString& component) { return !target(component); });
    return components;
}

void AppRemoval::review(const QString& component, QWidget* window)
{
    const auto location = target(component);
    // An open sheet on the window also stops the request, and the one sentence covers all of these
    // cases.
    if (busy_ || !idle() || !location || ui::attachedSheet(window))
        return notify(completion, "Finish calls and close active tools first. Check the installed location.");

    const Question question = questionFor(component);
    auto* alert = new ui::Alert(question.message, question.information);
    alert->addButton("Cancel");
    alert->addButton(question.button)->setTint(ui::color::red);
    // Only response 1 goes on. Any other closes the question without a call to completion.
    alert->begin(window, lifetime_.guard([this, component, location](int response) {
        if (response == 1)
            confirm(component, *location);
    }));
}

// The question may have stood open for a while, so the conditions are tested again. The component
// must still lead to the very location that the user was asked about.
void AppRemoval::confirm(const QString& component, const QString& location)
{
    if (!idle() || target(component) != location || busy_)
        return notify(completion, "Session changed. Removal cancelled.");

    busy_ = true;
    if (const auto vendor = VendorUninstaller::of(component, Bundle::main().info())) {
        prepareVendor(component, *vendor);
    } else if (component == "driver") {
        // The driver is only shown and the user moves it, so this path is finished at once.
        revealInFileManager(location);
        finish("Review the selected driver in Finder.");
    } else {
        trash(component, location);
    }
}

void AppRemoval::trash(const QString& component, const QString& location)
{
    const bool isApplication = component == "trashApp";
    runInBackground(
        [location, isApplication] {
            // The driver must be found before the move, because its path is compared with the
            // place where the bundle still lies.
            const auto driver = isApplication ? driverRunningFrom(location) : std::nullopt;
            const bool moved = moveToTrash(location);
            // The webcam service runs from a copy, which would otherwise start at every login for ever.
            if (moved && isApplication)
                CameraService::deactivate();
            // A failed move leaves the driver running, so the sound devices of an application that
            // stays are not cut off.
            if (moved && driver)
                end(driver->launch());
            return moved;
        },
        lifetime_.guard([this, isApplication](bool moved) {
            // The outcome is announced before the exit, and the application quits only if its own
            // bundle was moved.
            finish(moved ? "Moved to Trash." : "Could not confirm removal. Check Finder before trying again.");
            if (moved && isApplication)
                QCoreApplication::exit();
        }));
}

void AppRemoval::prepareVendor(const QString& component, const VendorUninstaller& vendor)
{
    // Shared between the collector, the download's callback and the background task, so the bytes
    // live until the last of them is done.
    const auto package = std::make_shared<QByteArray>();
    const auto collect = [package](const QByteArray& block) { return !package->append(block).isEmpty(); };
    download_ = std::make_unique<Download>(
        Download::Request{vendor.address, VendorUninstaller::maxBytes, vendorTimeLimit, collect},
        [this, component, vendor, package](Download::Result result) {
            download_.reset();
            // A failed download skips the verification and yields no file, which openVendor
            // reports as an unchanged driver.
            runInBackground(
                [vendor, package, result] { return result ? vendor.storeVerified(*package) : std::nullopt; },
                lifetime_.guard([this, component, vendor](const std::optional<QString>& file) {
                    openVendor(component, vendor, file);
                }));
        });
}

// The download takes time, so the session, the driver and the stored file are all tested once more
// before the file is opened.
void AppRemoval::openVendor(const QString& component, const VendorUninstaller& vendor,
                            const std::optional<QString>& file)
{
    if (!file)
        finish("Could not verify the vendor installer. The driver is unchanged.");
    else if (!idle() || !target(component) || !vendor.isPinnedFile(*file))
        finish("The device or session changed. Nothing was opened.");
    else if (QDesktopServices::openUrl(QUrl::fromLocalFile(*file)))
        finish("Complete removal in Apple Installer. Reopen this page to check.");
    else
        finish("Apple Installer did not open.");
}

void AppRemoval::finish(const QString& sentence)
{
    // Cleared before the notice, so that a listener may start the next removal from within
    // completion.
    busy_ = false;
    notify(completion, sentence);
}

} // namespace sollerin
