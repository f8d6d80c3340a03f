/*
 * Assembles a sealed application bundle from the build's own files and runs the desktop commands
 * that offer a camera, list PipeWire's nodes and read frames back. The commands share one helper
 * for their environment and streams, so callers talk to them through pipes. The host's bundle is
 * installed once and then reused, while each start launches a new process.
 */
#include "tests/support/webcam/WebcamFixture.h"

#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/security/Seal.h"
#include "platform/security/Signing.h"

#include <QDir>
#include <filesystem>

namespace sollerin {
namespace {

Command onDesktop(const QString& executable, const QStringList& arguments = {})
{
    return Command{.executable = executable,
                   .arguments = arguments,
                   .environment = {{"HOME", folders::home()}},
                   .input = Command::Stream::pipe,
                   .output = Command::Stream::pipe,
                   .errors = Command::Stream::inherited}
        .grantDesktop();
}

QString installHost()
{
    const QString built = Bundle::main().path();
    const QString app = folders::applications() + "/Sollerin.app";
    installWebcamBundle(app, {{"SollerinCameraLink", built + "/Contents/MacOS/SollerinCameraLink"},
                              {"Sollerin", built + "/../tools/camera_host"}});
    return app;
}

} // namespace

void installWebcamBundle(const QString& app, const std::map<QString, QString>& programs)
{
    const QString built = Bundle::main().path();
    // `path` begins with a slash, as it is appended to `app`. The copy throws if a file is already
    // there, so `app` must be a fresh place.
    const auto copy = [&](const QString& source, const QString& path) {
        QDir().mkpath(QFileInfo(app + path).path());
        std::filesystem::copy(source.toStdString(), (app + path).toStdString(),
                              std::filesystem::copy_options::recursive);
    };
    for (const char* path : {"/Contents/Info.plist", "/Contents/Library/SystemExtensions"})
        copy(built + path, path);
    for (const auto& [name, source] : programs)
        copy(source, "/Contents/MacOS/" + name);
    // Sealed last, when all the files are in place.
    sealBundle(app, SigningKey::generate()).value();
}

ChildProcess startCameraHost()
{
    // Static, because a second installation would copy onto existing files and throw.
    static const Bundle app(installHost());
    return ChildProcess::launch(onDesktop(app.program("Sollerin"))).value();
}

bool hasVideoNode(const QString& name)
{
    const auto listing = runBounded(onDesktop("/usr/bin/pw-cli", {"list-objects", "Node"}), {60s});
    // Both quotes are part of the match, so "Cam" is not found in "Cam 2".
    return listing && listing->output.contains("node.name = \"" + name.toUtf8() + '"');
}

ChildProcess startVideoConsumer(const QString& node, ConsumerOptions options)
{
    // Cropping 1279 columns and 719 rows from 1280 by 720 leaves one pixel, four bytes in BGRA.
    const QString crop = options.lastPixelOnly ? "videocrop left=1279 top=719 ! " : "";
    const QString pipeline = "-q pipewiresrc target-object=" + node +
                             " ! video/x-raw,format=BGRA,width=1280,height=720 ! " + crop + "fdsink sync=false";
    // Each space separates two arguments, so `node` must contain none.
    return ChildProcess::launch(onDesktop("/usr/bin/gst-launch-1.0", pipeline.split(' '))).value();
}

} // namespace sollerin
