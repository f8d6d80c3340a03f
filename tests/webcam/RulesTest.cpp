/*
 * Checks the rules that carry avatar frames from the application to the webcam: encoding and
 * order, freshness, the link's replies, and the ownership of shared frame memory. A frame gets a
 * header with a generation and a sequence, is read into a pool slot and is shown only while it is
 * recent. Times are passed in as numbers or read from a clock that the test moves, so limits are
 * tested without waiting. Where memory or notices cross between processes, a pipe or socket pair
 * inside the test takes the place of the other side.
 */
#include "Sollerin/video/CameraFrameEncoder.h"
#include "Sollerin/video/CameraLinkInput.h"
#include "Sollerin/video/CameraLinkOutput.h"
#include "Sollerin/video/CameraService.h"
#include "Sollerin/video/OutputWatch.h"
#include "SollerinCameraLink/WebcamSink.h"
#include "platform/core/Bundle.h"
#include "platform/core/UnixSocket.h"
#include "tests/support/main/Testing.h"
#include "webcam_shared/WebcamLease.h"

#include <QTemporaryFile>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>

using namespace sollerin;
using enum Webcam::PacketKind;

namespace {

// All bytes are 0xff, so each pixel is opaque as well as white, which the output watch requires.
const QByteArray white(Webcam::bytes, '\xff');

struct LinkFeed : testing::Test {
    static constexpr std::int64_t millisecond = 1'000'000;

    // Sends a frame captured age milliseconds before the present; a negative age puts it in the
    // future. The result tells whether the feed accepted it, not whether it will be shown.
    bool sendFrame(std::int64_t age, std::uint64_t generation, std::uint64_t sequence)
    {
        return feed.receive({frame, pool.acquire(), now - age * millisecond, generation, sequence}).has_value();
    }

    QString nextSample()
    {
        // Puts the nested result into one word. A missing outer value means that the feed has
        // ended, a null inner one that there is nothing new to send.
        const auto sample = feed.next();
        return !sample ? "dead" : !*sample ? "nothing" : feed.containsAvatar(**sample) ? "avatar" : "black";
    }

    // The feed's clock reads this member, so adding to it makes time pass at once. It counts
    // nanoseconds and starts at 100 seconds.
    std::int64_t now = 100'000 * millisecond;
    FramePool pool{FrameMemory::create()};
    WebcamFeed feed{pool.acquire(), [this] { return now; }};
};

} // namespace

TEST(WebcamLease, IsRenewedOnlyByTheOwnersFreshNewerFrames)
{
    WebcamLease lease(7, 100);
    // The refusals are for another owner, a capture time no later than the lease's start, and one
    // ahead of the clock. Once 100.125 has been accepted, the same time is refused as no longer
    // newer.
    EXPECT_FALSE(lease.advance(8, 100.125, 100.25));
    EXPECT_FALSE(lease.advance(7, 100.0, 100.25));
    EXPECT_FALSE(lease.advance(7, 100.256, 100.25));
    EXPECT_TRUE(lease.advance(7, 100.125, 100.25));
    EXPECT_FALSE(lease.advance(7, 100.125, 100.25));
    // Counted from the capture at 100.125, an age of 0.1875 is still fresh and 0.25 is not. These
    // fractions are exact in binary, so rounding cannot blur the limit.
    EXPECT_TRUE(lease.fresh(100.3125));
    EXPECT_FALSE(lease.fresh(100.375));
    // The owner keeps the lease for more than a second after its last frame has ceased to be
    // fresh.
    EXPECT_TRUE(lease.accepts(7, 101.47));
    EXPECT_FALSE(lease.accepts(7, 101.476));
}

TEST(CameraFrameEncoder, WhatItAcceptsTheLinkReadsBack)
{
    CameraFrameEncoder encoder;
    const QByteArray first = encoder.header(Webcam::bytes, 10, 7, 10.1).value();
    // Refused in turn: a capture time already used, a lower generation, a frame 0.25 seconds old,
    // one captured after the present, and a wrong size. None of these uses up a number, so the
    // next good header has sequence 2.
    EXPECT_FALSE(encoder.header(Webcam::bytes, 10, 7, 10.1));
    EXPECT_FALSE(encoder.header(Webcam::bytes, 11, 5, 11));
    EXPECT_FALSE(encoder.header(Webcam::bytes, 11, 7, 11.25));
    EXPECT_FALSE(encoder.header(Webcam::bytes, 11, 7, 10.9));
    EXPECT_FALSE(encoder.header(Webcam::bytes - 1, 11, 7, 11));
    const QByteArray second = encoder.header(Webcam::bytes, 11, 8, 11).value();

    QTemporaryFile stream;
    ASSERT_TRUE(stream.open());
    // Holds a frame, a heartbeat, a second frame, and a header followed by too few pixels.
    stream.write(first + white + '\1' + second + white + second + "cut short");
    stream.seek(0);
    FramePool pool(FrameMemory::create());
    EXPECT_EQ(WebcamPacket::read(stream.handle(), pool)->captured, 10'000'000'000);
    EXPECT_EQ(WebcamPacket::read(stream.handle(), pool)->kind, heartbeat);
    const auto packet = WebcamPacket::read(stream.handle(), pool);
    EXPECT_EQ(std::pair(packet->generation, packet->sequence), std::pair(8UL, 2UL));
    // A frame cut off in the middle is an error, whereas the end of the stream at a packet's
    // boundary reads as a stop.
    EXPECT_FALSE(WebcamPacket::read(stream.handle(), pool));
    EXPECT_EQ(WebcamPacket::read(stream.handle(), pool)->kind, stop);
}

TEST_F(LinkFeed, AFrameWithNoRoomIsReadPastAndNeverShown)
{
    std::vector<FrameBuffer> taken;
    // Holds each slot that is left, so the pool is empty when the packet is read.
    while (auto slot = pool.acquire())
        taken.push_back(std::move(slot));
    QTemporaryFile stream;
    ASSERT_TRUE(stream.open());
    stream.write(CameraFrameEncoder().header(Webcam::bytes, 100, 3, 100).value() + white + '\1');
    stream.seek(0);

    auto packet = WebcamPacket::read(stream.handle(), pool);
    ASSERT_TRUE(packet);
    EXPECT_FALSE(packet->pixels);
    ASSERT_TRUE(feed.receive(std::move(*packet)));
    EXPECT_EQ(nextSample(), "black");
    EXPECT_FALSE(sendFrame(0, 3, 1)) << "the skipped frame still counts for the order";
    // The pixels were consumed although they had no place to go. Had they been left in the stream,
    // they would be read here as packet kinds.
    EXPECT_EQ(WebcamPacket::read(stream.handle(), pool)->kind, heartbeat);
}

TEST_F(LinkFeed, SendsFreshFramesAndBlackOnceTheyAreStale)
{
    EXPECT_EQ(nextSample(), "black");
    // A frame that is too old on arrival is accepted and counts for the order, but black is sent
    // in its place.
    ASSERT_TRUE(sendFrame(300, 3, 1));
    EXPECT_EQ(nextSample(), "black");
    ASSERT_TRUE(sendFrame(10, 3, 2));
    EXPECT_EQ(nextSample(), "avatar");
    // The frame was 10 ms old when sent, so it is now 249 ms old: still valid, but already
    // delivered. One more millisecond makes 250, and black has to replace it.
    now += 239 * millisecond;
    EXPECT_EQ(nextSample(), "nothing");
    now += millisecond;
    EXPECT_EQ(nextSample(), "black");
}

TEST_F(LinkFeed, RefusesDisorderAndTakesNoFrameForAHeartbeat)
{
    ASSERT_TRUE(sendFrame(10, 3, 5));
    // These break one rule each: the same capture time again, a time in the future, a lower
    // generation, and a repeated sequence, which a higher generation does not excuse.
    EXPECT_FALSE(sendFrame(10, 3, 6));
    EXPECT_FALSE(sendFrame(-1, 3, 6));
    EXPECT_FALSE(sendFrame(0, 2, 6));
    EXPECT_FALSE(sendFrame(0, 4, 5));
    now += 1300 * millisecond;
    ASSERT_TRUE(feed.receive({heartbeat}));
    // The last heartbeat is now 1,300 ms old and the feed still accepts a frame. After 50 ms more
    // it is dead in spite of that frame, so only heartbeats keep it alive.
    now += 1300 * millisecond;
    ASSERT_TRUE(sendFrame(0, 4, 6));
    now += 50 * millisecond;
    EXPECT_EQ(nextSample(), "dead");
}

TEST(CameraLinkOutput, AcceptsOnlyReadyThenLiveInShortChunks)
{
    const QByteArray ready = "READY\n";
    // With "READY" and one more byte, 512 bytes.
    const QByteArray lives = QByteArray("LIVE\n").repeated(101);
    static_assert(CameraLinkOutput::maxChunkBytes == 512);
    // The letters stand for ready, live and failure. A line may be split between chunks, but text
    // that can no longer become the expected line fails at once. An empty chunk is a failure even
    // after READY, and a chunk of 513 bytes is refused whole, before its READY is reported.
    // Nothing is reported after a failure.
    const struct {
        QByteArrayList chunks;
        QString events;
    } cases[] = {
        {{"READY\nLIVE\n", "LIVE\n"}, "RLL"},
        {{"REA", "DY\n"}, "R"},
        {{"READY"}, ""},
        {{"READY\n", "LIVE"}, "R"},
        {{"LIVE\n"}, "F"},
        {{"READY\nREADY\n"}, "RF"},
        {{"READY\nERROR\nLIVE\n"}, "RF"},
        {{"READY\r\n"}, "F"},
        {{"\n"}, "F"},
        {{"READYL"}, "F"},
        {{"REA", "DYLIVE"}, "F"},
        {{"READY\n", ""}, "RF"},
        {{""}, "F"},
        {{ready + lives + "L"}, "R" + QString(101, 'L')},
        {{ready + lives + "LI"}, "F"},
        {{ready, lives + "LIVE\nLIVE\n"}, "RF"},
    };
    for (const auto& [chunks, expected] : cases) {
        CameraLinkOutput output;
        QString events;
        for (const QByteArray& chunk : chunks) {
            for (const CameraLinkOutput::Event event : output.read(chunk))
                events += QString("RLF").at(std::to_underlying(event));
        }
        EXPECT_EQ(events, expected) << chunks.join('|').toStdString();
    }
}

// The link reads a frame's pages from our memory after the write that lent them has returned, so the frame must stay
// whole even when the application lets go of it and its memory is used for the next one.
TEST(CameraLinkInput, KeepsALentFrameUntilTheLinkHasReadIt)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const FileDescriptor link(ends[0]);
    CameraLinkInput input{FileDescriptor(ends[1])};
    // What is still in the pipe once the write has returned: the pipe's room, less a few pages, since the frame's
    // pixels need not begin at the start of a page and the pipe counts its room in pages.
    const int inPipe = fcntl(ends[1], F_GETPIPE_SZ) - 16384;
    // Freeing a block of this size makes the allocator keep the next ones for reuse instead of unmapping them.
    QByteArray(Webcam::bytes, '\0').clear();

    QByteArray first(Webcam::bytes, 'A');
    const QByteArray header(1, '\3');
    // The frame is larger than the pipe, so the write blocks until the other end reads and needs a
    // thread of its own.
    std::thread writer([&] { EXPECT_TRUE(input.write(header, first)); });
    // Takes the header byte and just enough pixels for the write to finish, which leaves the last
    // inPipe bytes unread.
    const auto head = readExactly(link.get(), 1 + Webcam::bytes - inPipe, Deadline(60s));
    writer.join();
    first.clear();
    // Has the same size as the frame just dropped, so it would be given that memory if the input
    // had not kept it. The unread part would then arrive as B.
    const QByteArray second(Webcam::bytes, 'B');
    const auto tail = readExactly(link.get(), inPipe, Deadline(60s));
    ASSERT_TRUE(head && tail);
    EXPECT_EQ(tail->count('A'), inPipe) << "the link read the next frame's pixels";
    EXPECT_EQ(second.count('B'), Webcam::bytes);
}

// A slot that the webcam shows is not written again before the extension gives it back; one that it dropped is free at
// once, and only a shown frame counts as delivered.
TEST(WebcamSink, KeepsAShownSlotUntilTheExtensionReleasesIt)
{
    using enum SinkNotice::Kind;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const FileDescriptor extension(ends[1]);
    WebcamSink sink{FileDescriptor(ends[0])};
    FramePool pool(FrameMemory::create());
    const auto tell = [&](SinkNotice::Kind kind, std::uint8_t slot) {
        const SinkNotice notice{kind, slot};
        return sendPacket(extension.get(), {reinterpret_cast<const char*>(&notice), sizeof notice});
    };
    // The slot that the pool hands out next, which is the lowest free one.
    const auto nextFree = [&] { return pool.acquire()->index; };

    EXPECT_EQ(sink.collectNotices(), std::nullopt);
    ASSERT_TRUE(sink.enqueue({pool.acquire(), 1}));
    // The refused sample gives its slot back at once, which is why slot 0 is the only one in use
    // here.
    EXPECT_FALSE(sink.enqueue({pool.acquire(), 2})) << "one sample at a time";
    ASSERT_TRUE(tell(dropped, 0));
    EXPECT_EQ(sink.collectNotices(), dropped);
    EXPECT_EQ(nextFree(), 0U);

    ASSERT_TRUE(sink.enqueue({pool.acquire(), 3}));
    ASSERT_TRUE(tell(shown, 0));
    EXPECT_EQ(sink.collectNotices(), shown);
    EXPECT_TRUE(sink.isEmpty());
    EXPECT_EQ(nextFree(), 1U) << "the webcam's consumers may still read slot 0";
    ASSERT_TRUE(tell(released, 0));
    EXPECT_EQ(sink.collectNotices(), std::nullopt);
    EXPECT_EQ(nextFree(), 0U);

    // Neither notice fits a sink that has sent nothing: one reports a slot that was never
    // enqueued, the other an index just past the last slot. Each gets a new sink on a duplicate of
    // the same socket.
    for (const SinkNotice stray : {SinkNotice{shown, 4}, SinkNotice{released, FrameMemory::slotCount}}) {
        WebcamSink other{FileDescriptor(dup(ends[0]))};
        ASSERT_TRUE(tell(stray.kind, stray.slot));
        EXPECT_EQ(other.collectNotices(), std::unexpected(Webcam::Problem::unavailable)) << int(stray.slot);
    }
}

TEST(OutputWatch, ARefusedFrameExplainsTheStopThatFollows)
{
    auto watch = *OutputWatch::begin(std::nullopt, 100);
    ASSERT_TRUE(watch.admit(white, 100, 1, 100.25));
    // Refused although it is newer, because the first frame has not been completed yet.
    EXPECT_FALSE(watch.admit(white, 100.1, 1, 100.25));
    EXPECT_FALSE(watch.complete(true, 100.25));
    // Byte 4007 is 4 × 1,001 + 3, the last byte of a pixel, so a single alpha value of 0xfe is
    // enough to refuse the frame. The reason is kept for the message of a later stop.
    EXPECT_FALSE(watch.admit(QByteArray(white).replace(4007, 1, "\xfe"), 100.5, 1, 100.5));
    watch.pulse(101);
    // Since the completion at 100.25, 1.05 seconds have passed here and 1.15 at the next check,
    // which stops. The refused frame at 100.5 did not put this off.
    EXPECT_FALSE(watch.check(false, 101.3));
    EXPECT_EQ(watch.check(false, 101.4)->text,
              "Avatar frames stopped for 1.1 seconds. The avatar frame contained non-opaque pixels.");
    // The last pulse was at 101, so by now it is 1.4 seconds old, and the missing heartbeat is
    // given as the cause instead of the missing frames.
    EXPECT_EQ(watch.check(false, 102.4)->cause, OutputWatch::StopCause::heartbeat);
}

TEST(OutputWatch, KeepsToTheMeetingsWindow)
{
    EXPECT_FALSE(OutputWatch::begin({{600, 7300}}, 0));
    EXPECT_FALSE(OutputWatch::begin(std::nullopt, 0)->extendMeeting(2000, 1));
    auto watch = *OutputWatch::begin({{600, 900}}, 0);
    // An extension past the window's bound of 900 is refused, while 700 lies within it and becomes
    // the new end.
    EXPECT_FALSE(watch.extendMeeting(1000, 1));
    EXPECT_TRUE(watch.extendMeeting(700, 1));
    watch.pulse(700);
    // The session is over at exactly 700, even with a pulse at that same moment.
    EXPECT_EQ(watch.check(true, 700)->text, "The avatar output session ended.");
}

TEST(CameraService, IsReplacedOnlyByAHigherWholeVersion)
{
    const QTemporaryDir folder;
    const auto bundle = [&](const QString& version) {
        writeTestFile(folder.filePath(version + "/Contents/Info.plist"),
                      writePropertyList({{"CFBundleIdentifier", Webcam::extensionID}, {"CFBundleVersion", version}}));
        return folder.filePath(version);
    };
    EXPECT_TRUE(CameraService::replaces(bundle("13"), bundle("12")));
    // The same version and a higher one stay installed. So does "1.2", which is lower than 13 but
    // not a whole number.
    for (const char* installed : {"13", "14", "1.2"})
        EXPECT_FALSE(CameraService::replaces(bundle("13"), bundle(installed))) << installed;
}
