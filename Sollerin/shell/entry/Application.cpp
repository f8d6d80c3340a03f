#include "Sollerin/shell/entry/Application.h"

#include "Sollerin/shell/entry/Output.h"
#include "platform/core/Bundle.h"
#include "platform/ui/PermissionWindows.h"
#include "platform/ui/Theme.h"

#include <QIcon>

namespace sollerin {
namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

std::unique_ptr<QApplication> makeApplication(Surface surface)
{
    if (surface == Surface::offscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A command's standard error is for its own sentences, not for Qt's remarks on a bare environment.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    } else if (!hasDisplay()) {
        printError("Sollerin needs a graphical desktop, and no display is set.");
        return nullptr;
    }

    static char name[] = "Sollerin";
    static char* arguments[] = {name, nullptr};
    static int count = 1;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto application = std::make_unique<QApplication>(count, arguments);
    QApplication::setApplicationName(name);
    QApplication::setDesktopFileName("sollerin");
    QApplication::setWindowIcon(QIcon(Bundle::main().resource("icon/sollerin.svg")));
    // The room and the launcher each decide for themselves when closing ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::applyTheme();
    ui::providePermissionWindows();
    return application;
}

} // namespace sollerin
