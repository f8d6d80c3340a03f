#include "Sollerin/video/AvatarFeed.h"
#include "Sollerin/video/CameraService.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/Pipes.h"
#include "platform/core/UnixSocket.h"
#include "tests/support/main/Testing.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "webcam_shared/SinkStream.h"
#include "webcam_shared/Webcam.h"

#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <numeric>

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

// A consumer holds the buffer that it got last until the next arrives, and the webcam must not wait for it.
TEST_F(SendingHost, AStalledLinkLeavesWatchersAFrameOnEveryTickUntilTheDeviceGoes)
{
    const ChildProcess consumer = startVideoConsumer(Webcam::uid, {.lastPixelOnly = true});
    // The consumer stays on when the device goes, and before that a frame comes every 33 ms.
    const auto nextPixel = [&]() -> std::optional<QRgb> {
        const auto pixel = readExactly(consumer.output.get(), 4, Deadline(5s));
        return pixel ? std::optional(qRgb(pixel->at(2), pixel->at(1), pixel->at(0))) : std::nullopt;
    };
    // The median gap between frames, against the same machine's pace while the link still feeds fresh ones, so that
    // a slow machine slows both alike.
    const auto medianGap = [](std::vector<double> arrivals) {
        std::vector<double> gaps(arrivals.size());
        std::adjacent_difference(arrivals.begin(), arrivals.end(), gaps.begin());
        gaps.erase(gaps.begin());
        std::ranges::nth_element(gaps, gaps.begin() + gaps.size() / 2);
        return gaps[gaps.size() / 2];
    };
    std::vector<double> fresh;
    while (fresh.size() < 30) {
        if (qRed(nextPixel().value()) == 255)
            fresh.push_back(uptime());
    }

    const pid_t link = linkOf(host);
    ASSERT_GT(link, 0);
    ::kill(link, SIGSTOP);
    QString shown;
    std::vector<double> arrivals;
    while (const auto pixel = nextPixel()) {
        shown += qRed(*pixel) == 255 ? 'A' : *pixel == qRgb(0, 0, 0) ? 'B' : '?';
        arrivals.push_back(uptime());
    }
    ::kill(link, SIGKILL);

    EXPECT_FALSE(hasVideoNode(Webcam::uid));
    EXPECT_TRUE(QRegularExpression("\\AA+B+\\z").match(shown).hasMatch()) << shown.toStdString();
    // Sent on every other tick only, the frames would come twice as far apart as fresh ones.
    ASSERT_GE(arrivals.size(), 11U) << shown.toStdString();
    EXPECT_LT(medianGap(arrivals), 1.5 * medianGap(fresh)) << medianGap(arrivals) << " " << medianGap(fresh);
}

TEST_F(SendingHost, StoppingRemovesTheDeviceAndNobodyElseMayFeedIt)
{
    writeAll(host.input.get(), "stop\n");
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
