#include "bench/support/Bench.h"
#include "platform/core/Bundle.h"
#include "tests/support/InstalledApp.h"

#include <QScreen>
#include <unistd.h>

// The installed room: how soon it shows its host, and what it costs at rest. The argument is the length of the watch
// for growth, in seconds.

namespace sollerin {
namespace {

QByteArray procFile(pid_t pid, const char* name)
{
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double residentMegabytes(pid_t pid)
{
    return procFile(pid, "statm").split(' ').value(1).toDouble() * double(getpagesize()) / 1e6;
}

double processorSeconds(pid_t pid)
{
    const auto fields = procFile(pid, "stat").split(' ');
    return (fields.value(13).toDouble() + fields.value(14).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double percentOfACore(pid_t pid, Seconds span)
{
    const double before = processorSeconds(pid);
    std::this_thread::sleep_for(span);
    return 100 * (processorSeconds(pid) - before) / span.count();
}

// The window opens in the middle of the screen, which puts the host's face here.
bool hostIsDrawn()
{
    auto* screen = QGuiApplication::primaryScreen();
    const QPoint face = screen->geometry().center() + QPoint(-172, -85);
    const QColor color = screen->grabWindow(0, face.x(), face.y(), 1, 1).toImage().pixel(0, 0);
    return color.red() > 150 && color.red() > color.blue() + 30;
}

double secondsToFirstHost()
{
    Command command{.executable = Bundle(InstalledApp::bundlePath()).program("Sollerin")};
    command.environment["HOME"] = QDir::homePath();
    const double start = uptime();
    const auto app = ChildProcess::launch(command.grantDesktop()).value();
    while (!hostIsDrawn() && uptime() - start < 30)
        std::this_thread::sleep_for(5ms);
    const double taken = uptime() - start;
    app.terminate();
    app.wait(30s);
    std::this_thread::sleep_for(300ms);
    return taken;
}

void run(Seconds watch)
{
    InstalledApp::install();
    std::vector<double> starts(5);
    std::ranges::generate(starts, secondsToFirstHost);
    bench::report({"Room: start to first drawn host, median", bench::percentile(starts, 0.5), "s", "at most 1"});

    InstalledApp app;
    const pid_t pid = app.process().pid();
    std::this_thread::sleep_for(10s);
    const double settled = residentMegabytes(pid);
    bench::report({"Room: resident when idle in 2D", settled, "MB", "at most 300"});

    // Caches fill during the first minutes, and the allocator's per-thread arenas take one or two steps of about a
    // megabyte before the holes that the drawing threads leave are all reused, while the live heap stays level. What
    // still grows after four minutes is what would grow for hours; the growth over the whole watch is reported too.
    const Seconds warmUp = std::min(watch * 2 / 5, Seconds(240));
    const double before = processorSeconds(pid);
    std::this_thread::sleep_for(warmUp);
    const double warm = residentMegabytes(pid);
    std::this_thread::sleep_for(watch - warmUp);
    const double last = residentMegabytes(pid);
    bench::report(
        {"Room: processor when idle in 2D", 100 * (processorSeconds(pid) - before) / watch.count(), "% core", ""});
    bench::report({QString("Room: growth over %1 s").arg(watch.count()), last - settled, "MB", "none"});
    bench::report(
        {QString("Room: growth over the last %1 s").arg((watch - warmUp).count()), last - warm, "MB", "none"});

    app.request("background");
    std::this_thread::sleep_for(2s);
    bench::report({"Room: processor in background mode", percentOfACore(pid, 10s), "% core", "under 1"});
}

} // namespace
} // namespace sollerin

int main(int argc, char** argv)
{
    sollerin::bench::adoptBuildBundle();
    const QApplication application(argc, argv);
    sollerin::run(sollerin::Seconds(argc > 1 ? std::atoi(argv[1]) : 600));
}
