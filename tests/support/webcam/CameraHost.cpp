// Stands in for the application in front of the real link and extension. It activates the webcam and sends labelled
// frames, each with its number in the blue and green of its last pixel. Its input takes "pause", "withdraw" and "stop".

#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/video/CameraActivation.h"
#include "Sollerin/video/CameraPipe.h"
#include "platform/core/Timer.h"
#include "platform/system/Permissions.h"

#include <QGuiApplication>
#include <unistd.h>

using namespace sollerin;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    const auto say = [](const QString& line) { writeAll(STDOUT_FILENO, line.toUtf8() + '\n'); };

    QImage picture(1280, 720, QImage::Format_RGB32);
    picture.fill(qRgb(200, 220, 240));
    AvatarFrame frame =
        *AvatarFeed::pixels(picture, {.badge = AvatarSignalBadge::listening, .name = AvatarFeed::makeName("Divu")});

    CameraPipe pipe;
    Timer beat;
    Timer frames;
    int number = 0;
    const auto sendFrame = [&] {
        reinterpret_cast<QRgb*>(frame.end())[-1] = qRgb(255, (number + 1) >> 8, number + 1);
        if (pipe.submit(frame, uptime(), 1) && ++number == 1)
            say("sending");
    };

    CameraActivation activation;
    activation.report = [&](const QString& text) {
        say(text);
        pipe.failed = [&] {
            pipe.stop();
            say("failed");
        };
        if (const auto started = pipe.start(); !started)
            say(started.error().details);
        beat.repeat(300ms, [&] { pipe.pulse(); });
        frames.repeat(Seconds(1.0 / 30), sendFrame);
    };
    storePermission(Permission::camera, PermissionStatus::authorized);
    activation.activate();

    const auto obey = [&](const QByteArray& line) {
        if (line == "pause")
            return frames.stop();
        pipe.stop();
        if (line == "withdraw") {
            storePermission(Permission::camera, PermissionStatus::denied);
            say(CameraPipe().start() ? "started" : "refused");
        }
    };
    const LineReader commands(FileDescriptor(STDIN_FILENO), 100, obey,
                              [](LineReader::End) { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
