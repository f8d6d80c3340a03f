/*
 * Measures the 3D character on a visible stage: how soon it is ready, its frame rate with and
 * without the power hint, and the time for a camera frame. The stage answers through callbacks, so
 * each step sets a flag or fills a list and runUntil() pumps events until it sees the result. The
 * quality setting is shared, so it is changed only after the other measurements are done.
 */
#include "Sollerin/avatar/AvatarStage.h"
#include "bench/support/Bench.h"

#include <QApplication>
#include <QWidget>

using namespace sollerin;

namespace {

// Sleeps until an event arrives and looks at the condition only then, so whatever makes it true
// has to come through the event loop.
void runUntil(const std::function<bool()>& condition)
{
    while (!condition())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The median of the measured rate, with the power hint passed on as the room passes it.
double measureRate(AvatarStage& stage, int seconds, bool governed)
{
    std::vector<double> rates;
    Timer timer;
    timer.repeat(500ms, [&] {
        if (governed)
            stage.post({{"type", "power"}, {"rate", AvatarStage::power().fps}, {"reduce", false}});
        // A rate that is not known yet counts as 0 and pulls the median down.
        rates.push_back(stage.measuredFPS().value_or(0));
    });
    // Two samples come each second, so 6 seconds end after 12 samples.
    runUntil([&] { return std::ssize(rates) >= 2 * seconds; });
    return bench::percentile(rates, 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    const QApplication application(argc, argv);
    bench::adoptBuildBundle();

    const double start = uptime();
    AvatarStage stage(LocalHost::divu);
    bool answered = false;
    stage.onEvent = [&](const Json&) { answered = true; };
    stage.view()->show();
    runUntil([&] { return answered; });
    // The first event of any kind ends the wait, so it has to be checked that the stage really is
    // ready.
    if (!stage.ready())
        return 1;
    bench::report({"3D character, ready", uptime() - start, "s", "at most 4"});
    bench::report({"3D character at 720p", measureRate(stage, 6, false), "fps", "at least 20"});

    const auto stills = bench::timeEach(40, [&] {
        // Cleared before the request, since the callback may set it at once.
        answered = false;
        stage.cameraFrame([&](const auto&) { answered = true; });
        runUntil([&] { return answered; });
    });
    bench::report({"3D character, camera frame", bench::percentile(stills, 0.5), "ms", ""});

    AvatarQuality::shared().configure({{"maximum", 7}});
    const double rate = measureRate(stage, 8, true);
    // The tier is read after the measurement, so the label names the one in force at its end.
    bench::report({"3D character, governed: " + label(AvatarQuality::shared().tier()), rate, "fps", "its tier's rate"});
}
