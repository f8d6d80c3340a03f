#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/video/CameraService.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/Pipes.h"
#include "platform/core/UnixSocket.h"
#include "platform/video/VideoSource.h"
#include "tests/support/main/Testing.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "webcam_shared/SinkStream.h"
#include "webcam_shared/Webcam.h"

#include <QDir>
#include <QRegularExpression>
#include <csignal>

using namespace sollerin;

namespace {

// The first frame from the consumer whose middle has that colour.
QImage frameShowing(const ChildProcess& consumer, QRgb middle)
{
    const Deadline deadline(60s);
    while (const auto frame = readExactly(consumer.output.get(), Webcam::bytes, deadline)) {
        if (const QImage image = AvatarFeed::image(*frame); image.pixel(640, 360) == middle)
            return image;
    }
    return {};
}

// The camera link that the host started.
pid_t linkOf(const ChildProcess& host)
{
    const QDir tasks("/proc/" + QString::number(host.pid()) + "/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + "/children"));
        children.open(QIODevice::ReadOnly);
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (QFileInfo("/proc/" + child + "/exe").symLinkTarget().endsWith("/SollerinCameraLink"))
                return child.toInt();
        }
    }
    return 0;
}

struct SendingHost : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(waitUntil([&] { return lines.size() >= 2; }));
        ASSERT_EQ(lines,
                  (QByteArrayList{"Webcam extension approved. Select Webcam and press Start devices.", "sending"}));
    }

    // Killing the application must take the device away.
    void TearDown() override
    {
        host.kill();
        EXPECT_TRUE(waitUntil([] { return !hasVideoNode(Webcam::uid); }));
    }

    ChildProcess host = startCameraHost();
    QByteArrayList lines;
    LineReader reader{std::move(host.output), 200, [this](const QByteArray& line) { lines.append(line); }, {}};
};

} // namespace

TEST_F(SendingHost, AnOutsideProgramSeesTheLabelledFrameAndThenBlack)
{
    const ChildProcess consumer = startVideoConsumer(Webcam::uid);
    const QImage frame = frameShowing(consumer, qRgb(200, 220, 240));
    ASSERT_FALSE(frame.isNull());
    EXPECT_LT(qGreen(frame.pixel(36, 50)), 60) << "the identity tag belongs at the top left";
    EXPECT_TRUE(QFile::exists(CameraService::autostartEntry()));

    writeAll(host.input.get(), "pause\n");
    EXPECT_FALSE(frameShowing(consumer, qRgb(0, 0, 0)).isNull());
}

// GStreamer's own consumer, as it comes, reads each frame where it lies: it keeps the frame until the next has come,
// and takes nothing in a frame that it still keeps. The webcam must not wait for it.
TEST_F(SendingHost, AStalledLinkLeavesWatchersAFrameOnEveryTickUntilTheDeviceGoes)
{
    const ChildProcess consumer = startVideoConsumer(Webcam::uid);
    // The consumer stays on when the device goes, and before that a frame comes every 33 ms. Each of the host's frames
    // carries its number in its last pixel.
    struct Arrival {
        char shows;
        int number;
        double time;
    };
    const auto nextFrame = [&]() -> std::optional<Arrival> {
        const auto frame = readExactly(consumer.output.get(), Webcam::bytes, Deadline(5s));
        if (!frame)
            return std::nullopt;
        const auto* last = reinterpret_cast<const std::uint8_t*>(frame->constData() + Webcam::bytes - 4);
        const QRgb pixel = qRgb(last[2], last[1], last[0]);
        const char shows = qRed(pixel) == 255 ? 'A' : pixel == qRgb(0, 0, 0) ? 'B' : '?';
        return Arrival{shows, qGreen(pixel) << 8 | qBlue(pixel), uptime()};
    };
    for (int fresh = 0; fresh < 30;)
        fresh += nextFrame().value().shows == 'A' ? 1 : 0;

    const pid_t link = linkOf(host);
    ASSERT_GT(link, 0);
    ::kill(link, SIGSTOP);
    std::vector<Arrival> arrivals;
    while (const auto arrival = nextFrame())
        arrivals.push_back(*arrival);
    ::kill(link, SIGKILL);

    EXPECT_FALSE(hasVideoNode(Webcam::uid));
    QString shown;
    for (const Arrival& arrival : arrivals)
        shown += arrival.shows;
    ASSERT_TRUE(QRegularExpression("\\AA+B+\\z").match(shown).hasMatch()) << shown.toStdString();

    // The stall begins where the link's last frame first arrived, and from there every tick brings a frame: that one
    // again while it is fresh, then black, and black last as the device goes.
    const int lastNumber = std::ranges::find(arrivals, 'B', &Arrival::shows)[-1].number;
    const auto stall = std::ranges::find(arrivals, lastNumber, &Arrival::number);
    const auto frames = static_cast<int>(arrivals.end() - stall);
    const int ticks = static_cast<int>(std::lround((arrivals.back().time - stall->time) / Webcam::period)) + 1;
    // The stall lasts as long as the lease, 1.35 s. A busy machine may cost the odd tick, but not every fourth.
    ASSERT_GT(ticks, 30) << shown.toStdString();
    EXPECT_GE(frames, ticks - ticks / 10) << frames << " frames over " << ticks << " ticks: " << shown.toStdString();
}

TEST_F(SendingHost, StoppingRemovesTheDeviceAndNobodyElseMayFeedIt)
{
    const ChildProcess consumer = startVideoConsumer(Webcam::uid);
    ASSERT_FALSE(frameShowing(consumer, qRgb(200, 220, 240)).isNull());
    writeAll(host.input.get(), "stop\n");
    QByteArray last;
    while (const auto frame = readExactly(consumer.output.get(), Webcam::bytes, Deadline(5s)))
        last = *frame;
    EXPECT_EQ(AvatarFeed::image(last).pixel(640, 360), qRgb(0, 0, 0)) << "watchers are left with black";
    ASSERT_TRUE(waitUntil([] { return !hasVideoNode(Webcam::uid); }));
    EXPECT_FALSE(lines.contains("failed"));

    const auto stranger = connectTo(sinkSocketPath(), SocketKind::packets);
    EXPECT_EQ(readToEnd(stranger->get(), 1024, Deadline(60s)), QByteArray());

    const Bundle app(folders::applications() + "/Sollerin.app");
    const auto link = runBounded({app.program("SollerinCameraLink")}, {.timeout = 60s, .input = "\1"});
    EXPECT_EQ(link->status, 1);
    EXPECT_EQ(link->output, "ERROR\n");
}

TEST_F(SendingHost, DoesNotStartAgainOnceTheApprovalIsWithdrawn)
{
    writeAll(host.input.get(), "withdraw\n");
    ASSERT_TRUE(waitUntil([&] { return lines.size() > 2; }));
    EXPECT_EQ(lines.last(), "refused");
}

TEST(LiveAvatarOutput, IsExclusiveAndEndsWhenItsReceiverLeaves)
{
    LiveAvatarOutput output;
    int failures = 0;
    output.failed = [&] { ++failures; };
    ASSERT_TRUE(output.start());
    EXPECT_EQ(LiveAvatarOutput().start().error().details,
              "Could not claim exclusive avatar output. Check for another active session.");

    const std::jthread sender([&](const std::stop_token& stop) {
        for (const QByteArray white(Webcam::bytes, '\xff'); !stop.stop_requested(); std::this_thread::sleep_for(33ms)) {
            output.pulse();
            output.submit(white, uptime(), 1);
        }
    });
    {
        const ChildProcess receiver = startVideoConsumer("com.quorvanestudio.sollerin.avatar");
        EXPECT_FALSE(frameShowing(receiver, qRgb(255, 255, 255)).isNull());
    }
    EXPECT_TRUE(waitUntil([&] { return failures > 0; }));
    EXPECT_EQ(output.stopCause(), LiveAvatarOutput::StopCause::receiver);
    EXPECT_TRUE(LiveAvatarOutput().start());
}

// A receiver may come, take a frame and go between two looks; the output learns of it from this count.
TEST(VideoSource, CountsAConsumerThatCameAndWentWhileNobodyLooked)
{
    const QString node = "com.quorvanestudio.sollerin.test-source";
    const auto source =
        VideoSource::create({node, "Test Source", {Webcam::width, Webcam::height}, Webcam::framesPerSecond, {}});
    ASSERT_TRUE(source);
    {
        const ChildProcess consumer = startVideoConsumer(node, {.lastPixelOnly = true});
        const QByteArray white(Webcam::bytes, '\xff');
        bool took = false;
        for (const Deadline deadline(60s); !took && !deadline.hasPassed();) {
            ASSERT_TRUE(source->publish(white, uptimeNanoseconds()));
            took = readExactly(consumer.output.get(), 4, Deadline(Seconds(Webcam::period))).has_value();
        }
        ASSERT_TRUE(took);
    }
    ASSERT_TRUE(waitUntil([&] { return !source->consumers().present; }));
    EXPECT_EQ(source->consumers().arrivals, 1u);
}
