// usage: bench_webcam [SECONDS]

#include "Sollerin/video/AvatarFeed.h"
#include "bench/support/Bench.h"
#include "platform/core/Folders.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "webcam_shared/Webcam.h"

#include <QDir>
#include <QGuiApplication>
#include <ctime>

using namespace sollerin;

namespace {

// Every overlay is set at once, so one call bears the cost of all of them.
void measureComposition()
{
    const Overlays overlays{.badge = AvatarSignalBadge::thinking,
                            .name = AvatarFeed::makeName("Divu"),
                            .details =
                                BadgeDetails::create({"FR", "Claude Code", "Demo model", true, "en", "1.0.0", 1}),
                            .spinner = 0.25,
                            .notice = MediaNoticePanel::create("recordingAndLive", "full", "en")};
    AvatarFrame frame(Webcam::bytes, '\xff');
    std::vector<double> times;
    for (int round = 0; round < 300; ++round) {
        // The frame is made white again outside the timed call: each round starts from the same
        // picture, and the filling isn't counted.
        frame.fill('\xff');
        times.push_back(bench::timeEach(1, [&] { AvatarFeed::compose(frame, overlays); }).front());
    }
    bench::report({"Webcam: all overlays on a 720p frame, median", bench::percentile(times, 0.5), "ms", "at most 2"});
}

// The clock of a process covers all its threads. A process whose clock can't be read, such as one
// that has ended, adds nothing instead of failing the sum.
double cpuSeconds(const std::vector<pid_t>& processes)
{
    double total = 0;
    for (const pid_t pid : processes) {
        clockid_t clock;
        timespec used{};
        if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &used) == 0)
            total += static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }
    return total;
}

// Our two publishing programs, measured apart; the baseline is a single group.
constexpr std::size_t linkGroup = 0;
constexpr std::size_t extensionGroup = 1;

// The rates are relative to the length of the watch, so runs of different lengths can be compared.
struct Delivery {
    double framesPerSecond;
    double stalePercent;
    // Percent of one core, for each group of publishing processes.
    std::vector<double> cpuPercent;
};

// Reads four bytes for each frame that a consumer of the node receives, and sets the processor
// time of the publishers against the same span. The publishers must be running before the call, as
// their process ids are fixed by then.
Delivery watch(const QString& node, const std::vector<std::vector<pid_t>>& publishers, Seconds length)
{
    const ChildProcess consumer = startVideoConsumer(node, {.lastPixelOnly = true});
    // The first second's worth of frames is thrown away, so that starting the stream counts
    // neither as lost frames nor as processor time.
    readExactly(consumer.output.get(), 4 * Webcam::framesPerSecond, Deadline(20s));

    std::vector<double> cpuBefore;
    for (const auto& group : publishers)
        cpuBefore.push_back(cpuSeconds(group));
    // One deadline serves all the reads, so the loop ends when the span is over, however many
    // frames came.
    const Deadline deadline(length);
    double frames = 0;
    double stale = 0;
    QByteArray last;
    while (const auto pixel = readExactly(consumer.output.get(), 4, deadline)) {
        ++frames;
        // A frame is stale when its third byte is zero or when it equals the one before. A black
        // frame isn't stored in `last`, so the next is compared with the last frame that was not
        // black: A, A, black, A counts three stale out of four.
        stale += pixel->at(2) == 0 || std::exchange(last, *pixel) == *pixel;
    }
    // 1800 frames in 60 s give 30 per second. Without a single frame the stale share is 0 / 0,
    // which is NaN.
    Delivery delivery{frames / length.count(), 100 * stale / frames, {}};
    for (std::size_t group = 0; group < publishers.size(); ++group)
        delivery.cpuPercent.push_back(100 * (cpuSeconds(publishers[group]) - cpuBefore[group]) / length.count());
    return delivery;
}

// Returns after 20 s even when the node has not appeared.
void awaitNode(const QString& node)
{
    for (const Deadline deadline(20s); !hasVideoNode(node) && !deadline.hasPassed();)
        std::this_thread::sleep_for(100ms);
}

Delivery measureOurs(Seconds length)
{
    // The host stays in scope until the watch has returned. Its programs are looked up only after
    // the node exists, when they are already running.
    const ChildProcess host = startCameraHost();
    awaitNode(Webcam::uid);
    std::vector<std::vector<pid_t>> publishers(2);
    for (const QString& entry : QDir("/proc").entryList({"[0-9]*"})) {
        // The link of a process that we may not inspect reads as an empty string, which matches
        // neither name.
        const QString program = QFile::symLinkTarget("/proc/" + entry + "/exe");
        if (program.endsWith("/SollerinCameraLink"))
            publishers[linkGroup].push_back(entry.toInt());
        else if (program.endsWith("/SollerinCameraExtension"))
            publishers[extensionGroup].push_back(entry.toInt());
    }
    return watch(Webcam::uid, publishers, length);
}

// The baseline draws a pattern of the same size and rate straight into pipewiresink's own buffers. Frames read from a
// file or a pipe reach the sink in buffers of their own, and the pipewiresink of Debian 12 then negotiates empty
// buffers for its copy and crashes on the first frame.

Delivery measureGStreamer(Seconds length)
{
    // The text is split at each space and no shell sees it, so an argument in it can't contain a
    // space, and the exclamation marks need no quoting.
    const QString pipeline =
        "-q videotestsrc is-live=true pattern=white ! video/x-raw,format=BGRA,width=1280,height=720,framerate=30/1 ! "
        "pipewiresink mode=provide stream-properties=p,media.class=Video/Source,node.name=baseline";
    const auto publisher = ChildProcess::launch(
        Command{"/usr/bin/gst-launch-1.0", pipeline.split(' '), {{"HOME", folders::home()}}}.grantDesktop());
    awaitNode("baseline");
    // The single group makes `cpuPercent` one element long, which is what main reads with front().
    return watch("baseline", {{publisher.value().pid()}}, length);
}

} // namespace

int main(int argc, char** argv)
{
    bench::adoptBuildBundle();
    const QGuiApplication application(argc, argv);
    const Seconds length(argc > 1 ? std::atof(argv[1]) : 60);

    measureComposition();
    const Delivery ours = measureOurs(length);
    // The baseline runs for 15 s at most, even when our own watch is longer.
    const Delivery baseline = measureGStreamer(std::min<Seconds>(length, 15s));
    bench::report(
        {"Webcam: frames reaching an outside consumer", ours.framesPerSecond, "/s", "30", baseline.framesPerSecond});
    bench::report({"Webcam: black or repeated frames", ours.stalePercent, "%", "under 1"});
    bench::report({"Webcam: processor use of link and extension",
                   ours.cpuPercent[linkGroup] + ours.cpuPercent[extensionGroup], "%", "at most 2 x baseline",
                   baseline.cpuPercent.front()});
    bench::report({"Webcam: of which the link, reading the pipe", ours.cpuPercent[linkGroup], "%", ""});
    bench::report({"Webcam: of which the extension, publishing", ours.cpuPercent[extensionGroup], "%", "",
                   baseline.cpuPercent.front()});
}
