/*
 * Measures two live audio routes, one into a meeting and one over the machine's own devices, while
 * a portrait is drawn as background load. Both go through talk(), which keeps a reply playing,
 * runs an event loop for the chosen time and reports the figures. A Tap, called by the route for
 * its input, collects the worker's processor time for talk() to read. The timers of main and of
 * the meeting route fire inside talk()'s loop, so drawing and lease renewal go on only while such
 * a loop runs.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/realtime_audio/LiveFeedIO.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "bench/support/Bench.h"
#include "platform/core/Timer.h"
#include "platform/system/Permissions.h"
#include "tests/support/meeting/MeetingPeer.h"

#include <QApplication>

using namespace sollerin;

namespace {

constexpr int wireRate = LivePCM::wireRate;

// Notes the CPU time of the thread that calls it, which is a route's worker, and when that first happened.
struct Tap {
    // NAN stands for no input yet. The fields are atomic because the route's worker writes them
    // and talk() reads them from its own thread.
    std::atomic<double> firstInput = NAN;
    std::atomic<double> threadSeconds = 0;

    bool operator()(const Json&)
    {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        // The clock counts from the start of the thread, so each call overwrites the total instead
        // of adding to it.
        threadSeconds = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
        if (std::isnan(firstInput))
            firstInput = uptime();
        return true;
    }
};

// Keeps one endless reply going through the route.
void talk(const QString& name, LiveAudioRoute& route, const Tap& tap, Seconds length)
{
    // One second of constant samples at a quarter of full scale: 8,192 of 32,768.
    const QByteArray second = sampleBytes(std::vector<std::int16_t>(wireRate, 8'192));
    const double started = uptime();
    // The limit given to the route lies a minute past the measured time, so that it does not fall
    // within the run.
    const double until = started + length.count() + 60;
    Timer replies;
    replies.repeat(100ms, [&] {
        // Each round adds a whole second of sound, ten times a second, so the queue soon passes
        // 96,000 frames; after that it is only topped up.
        if (route.playbackSnapshot()["queuedFrames"] < 2 * 48'000)
            route.enqueue(second, until);
    });

    QEventLoop loop;
    Timer end;
    end.once(length, [&] { loop.quit(); });
    route.failed = [&] { loop.exit(1); };
    // A normal end gives 0 through quit() and a failure of the route gives 1. If start() refuses,
    // the loop is not entered and the run counts as one failure.
    const int failures = route.start(until) ? loop.exec() : 1;
    const double seconds = uptime() - started;

    const Json played = route.playbackSnapshot();
    bench::report({name + ": two-way audio", seconds, "s", QString("at least %1").arg(length.count())});
    bench::report({name + ": failures", double(failures), "", "0"});
    bench::report({name + ": underruns", played["gapCount"].get<double>(), "", "0"});
    bench::report({name + ": first input after", (tap.firstInput - started) * 1000, "ms", "at most 250"});
    // The worker's share of one processor times a tick of 12 ms. For example, 1.2 s of work in a
    // 30 s run is 0.04, which makes 0.48 ms a tick.
    bench::report({name + ": processor time of a tick", tap.threadSeconds / seconds * 12, "ms", "at most 0.5"});
    route.stop();
}

void measureMeetingRoute(Seconds length)
{
    // The peer stays in this variable so that the meeting lasts until the whole route has been
    // measured.
    const auto meeting = MeetingPeer::join();
    const auto bus = BlackHoleAudioBus::confirmedZoomPair();
    const auto routes = bus->confirmedZoomRoute()->routes;
    // value() throws when there is no verified peer, so a failed check ends the bench instead of
    // being timed as a quick one.
    const auto times = bench::timeEach(1000, [&] { routes.verifiedZoomDuplexPeer().value(); });
    bench::report({"meeting client verification, warm (p95)", bench::percentile(times, 0.95), "ms", "at most 5"});

    const auto audio = std::make_shared<DeviceAudio>(DeviceSelection::audio, bus);
    audio->acquire();
    Timer beat;
    // Renews what acquire() took, every 300 ms for as long as talk() runs its loop.
    beat.repeat(300ms, [&] { audio->renew(); });

    Tap tap;
    // Tap cannot be copied because of its atomics. The reference makes the route write into the
    // same object that talk() reads.
    LiveFeedIO route(audio, std::ref(tap));
    talk("meeting route", route, tap, length);
    const Json timing = route.timingWindow();
    bench::report({"meeting route: missed windows", timing["deadlineMisses"].get<double>(), "", "0"});
    bench::report({"meeting route: smallest recent margin", timing["minimumMarginMS"].get<double>(), "ms", "above 0"});
    if (const auto loss = route.deviceLoss())
        qWarning("%s", qUtf8Printable(message(*loss)));
}

void measureOwnDevicesRoute(Seconds length)
{
    Tap tap;
    LiveMacAudio route(std::ref(tap));
    // The route is pinned before talk() starts it.
    route.pin();
    talk("own devices", route, tap, length);
}

} // namespace

// The argument is how many seconds each route runs while the host is rendered at 720p.
int main(int argumentCount, char** arguments)
{
    bench::adoptBuildBundle();
    // Text that is not a number becomes 0, which gives a run of no length.
    const Seconds length(argumentCount > 1 ? QByteArray(arguments[1]).toDouble() : 30);
    const QApplication application(argumentCount, arguments);
    storePermission(Permission::microphone, PermissionStatus::authorized);

    const auto renderer = PortraitRenderer::create(LocalHost::divu).value();
    // True while a frame is being drawn. The callback shares ownership, so the flag still exists
    // if a frame finishes after main has let go of it.
    const auto drawing = std::make_shared<std::atomic<bool>>(false);
    Timer frames;
    frames.repeat(1.0s / 30, [&] {
        // exchange() claims the renderer. If the last frame is still under way, this one is
        // dropped, so slow drawing never builds up a queue.
        if (!drawing->exchange(true))
            renderer->encode({.seconds = uptime()}, [drawing](const QImage&) { *drawing = false; });
    });

    measureMeetingRoute(length);
    measureOwnDevicesRoute(length);
}
