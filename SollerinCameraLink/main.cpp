// Carries the application's frames from its pipe to the camera extension. It answers "READY" once, "LIVE" for each
// avatar frame that the extension put on show, and "ERROR" before it ends on any failure.

#include "SollerinCameraLink/WebcamSink.h"
#include "platform/core/Clock.h"
#include "webcam_shared/SignedWebcam.h"

#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sollerin;

namespace {

// These three bound the wait for the first packet, the gap between two looks of the watchdog, and
// the pause between two rounds of feedSink().
constexpr auto firstPacketLimit = 1200ms;
constexpr auto watchdogInterval = 75ms;
constexpr auto sinkPace = 15ms;

// Any thread may end the process; exiting releases the stream.
[[noreturn]] void fail()
{
    // The application must get its answer before the process goes, so the line is written first.
    // _exit then ends all threads at once without running exit handlers, so a detached thread may
    // call this while the others are still working.
    writeAll(STDOUT_FILENO, "ERROR\n");
    _exit(1);
}

// Turns any unmet condition into fail(), so code after a call may rely on the condition.
void require(bool condition)
{
    if (!condition)
        fail();
}

QString verifyLaunch(pid_t parent)
{
    struct stat input {};
    // A parent id below 2 means that init has already adopted this process, so the launcher is
    // gone. Standard input must be a pipe, because the packets and the stop request come through
    // it.
    require(parent >= 2 && fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode));
    // The team found here is demanded of the parent now and of the extension later, in
    // WebcamSink::connect().
    const auto team = SignedWebcam::runningTeam(Webcam::helperID);
    require(team && SignedWebcam::accepts(parent, Webcam::appID, *team));
    return *team;
}

// Reads one packet directly, before there is a feed or a second reader on the pipe. Any other kind
// of packet ends the process, so the application has to open with a heartbeat.
void awaitFirstHeartbeat(FramePool& pool)
{
    require(waitUntilReadable(STDIN_FILENO, Deadline(firstPacketLimit)));
    const auto packet = WebcamPacket::read(STDIN_FILENO, pool);
    require(packet && packet->kind == Webcam::PacketKind::heartbeat);
}

// Polls, because the parent's death shows only as a changed getppid(). The loop can end in failure
// only, whichever of the two conditions broke it.
[[noreturn]] void watch(const WebcamFeed& feed, pid_t parent)
{
    pthread_setname_np(pthread_self(), "webcam.watchdog");
    while (getppid() == parent && feed.alive())
        std::this_thread::sleep_for(watchdogInterval);
    fail();
}

// Hands each packet on to the feed. A stop packet is the one clean end; a read that yields no
// packet, such as at the end of the pipe, leaves the loop and counts as a failure.
[[noreturn]] void readPipe(WebcamFeed& feed, FramePool& pool)
{
    pthread_setname_np(pthread_self(), "webcam.pipe");
    while (auto packet = WebcamPacket::read(STDIN_FILENO, pool)) {
        if (packet->kind == Webcam::PacketKind::stop)
            _exit(0);
        require(feed.receive(std::move(*packet)).has_value());
    }
    fail();
}

void feedSink(WebcamSink& sink, WebcamFeed& feed, pid_t parent)
{
    // Renewed only when the sink takes a sample. Counting from the start means that a sink which
    // never takes its first sample also runs into the leaseLife limit.
    double drainTime = uptime();
    bool announced = false;
    bool lastWasAvatar = false;
    for (; getppid() == parent; std::this_thread::sleep_for(sinkPace)) {
        const auto taken = sink.collectNotices();
        require(taken && feed.alive() && uptime() - drainTime < Webcam::leaseLife);
        if (*taken) {
            drainTime = uptime();
            // exchange() returns the old value, so READY is written for the first sample taken and
            // the write is skipped from then on.
            require(std::exchange(announced, true) || writeAll(STDOUT_FILENO, "READY\n"));
            // The application counts a frame as delivered only when the webcam shows it.
            const bool shown = lastWasAvatar && **taken == SinkNotice::Kind::shown;
            require(!shown || writeAll(STDOUT_FILENO, "LIVE\n"));
        }
        // One sample is under way at a time. That is why lastWasAvatar still describes the sample
        // that a notice speaks of.
        if (!sink.isEmpty())
            continue;
        const auto sample = feed.next();
        // An error ends the process, while an empty optional means that there is nothing to send
        // in this round.
        require(sample.has_value());
        if (*sample) {
            require(sink.enqueue(**sample));
            lastWasAvatar = feed.containsAvatar(**sample);
        }
    }
}

} // namespace

int main()
{
    // Without this, writing to a closed pipe or socket would kill the process by signal; now the
    // write fails and require() can deal with it.
    std::signal(SIGPIPE, SIG_IGN);
    // Taken once, before the check, so that every later comparison is with the process that was
    // verified.
    const pid_t parent = getppid();
    const QString team = verifyLaunch(parent);

    auto memory = FrameMemory::create();
    require(memory != nullptr);
    FramePool pool(std::move(memory));
    awaitFirstHeartbeat(pool);

    WebcamFeed feed(pool.acquire(), [] { return static_cast<std::int64_t>(uptimeNanoseconds()); });
    // Both detached threads refer to locals of main. These stay valid because main is left only
    // through _exit, never by returning.
    std::thread(watch, std::cref(feed), parent).detach();
    std::thread(readPipe, std::ref(feed), std::ref(pool)).detach();

    auto sink = WebcamSink::connect(team, pool);
    require(sink.has_value());
    feedSink(*sink, feed, parent);
    // Reached only when the parent has changed. The watchdog looks for the same change and may end
    // the process first, with status 1.
    _exit(0);
}
