/*
 * Drives the microphone capture classes with synthetic sound and hand-made instants, so no device
 * or real clock is involved. Chunks go into a window through continueCapture, which answers with
 * endpoints and continuations. An endpoint's token and count are then handed to deliver and, after
 * that, to resolve, and the tests pin that order. The sound is 16-bit mono at 32 bytes a
 * millisecond, counted in frames of 10 ms.
 */
#include "Sollerin/listening/LiveMicrophone.h"
#include "Sollerin/listening/MicRoute.h"
#include "platform/audio/Pcm.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Window = MicCaptureWindow;

QByteArray silence(int frames)
{
    return QByteArray(frames * 320, '\0');
}

// A square wave of 32 samples a period at a level of 3000. A frame is 160 samples, the same 320
// bytes as a frame of silence, so the two can be joined and counted together.
QByteArray voice(int frames)
{
    std::vector<std::int16_t> samples(frames * 160);
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] = index % 32 < 16 ? 3000 : -3000;
    return sampleBytes(samples);
}

// 800 ms of voice need a pause of 620 ms, which is what the 62 silent frames supply. Both chunks
// carry the same instant, and the last event must be the endpoint or std::get throws.
Window::Endpoint speakAndPause(Window& window, Window::Instant at)
{
    EXPECT_TRUE(window.continueCapture(voice(80), at, 1));
    return std::get<Window::Endpoint>(window.continueCapture(silence(62), at, 1).value().back());
}

TEST(MicTurn, PassesTheBuiltInSelfTest)
{
    EXPECT_TRUE(LiveMicrophone::selfTest());
}

TEST(MicTurn, WaitsLongerTheLessWasSaid)
{
    // The steps lie at 450 and 750 ms of voice. The tail is the silence beyond the required pause:
    // after 75 frames that is 1000 - 620 = 380 ms, or 12,160 bytes.
    for (const auto& [frames, pause] : {std::pair{44, 1000}, {45, 800}, {74, 800}, {75, 620}}) {
        MicTurn turn;
        EXPECT_TRUE(turn.append(voice(frames) + silence(100)));
        EXPECT_EQ(turn.endpointMilliseconds(), pause);
        EXPECT_EQ(turn.tailBytes(), (1000 - pause) * 32);
    }
}

TEST(MicRoute, AdmitsOnlyPhysicalInputsThatAreNotTheMeetingsDevices)
{
    EXPECT_TRUE(MicRoute::allowed(AudioTransport::bluetooth, "Headset"));
    // The name is matched regardless of case and white space, and it is refused even on a physical
    // transport.
    EXPECT_FALSE(MicRoute::allowed(AudioTransport::usb, "BLACK \nHOLE 16ch"));
    EXPECT_FALSE(MicRoute::allowed(AudioTransport::usb, ""));
    EXPECT_FALSE(MicRoute::allowed(AudioTransport::virtualDevice, "Headset"));

    AudioGraph graph{
        .devices = {{.id = 1, .uid = "usb", .name = "Mic", .transport = AudioTransport::usb, .inputChannels = 1}},
        .defaultInput = 1};
    EXPECT_TRUE(MicRoute::defaultInput(graph));
    // The name is still "Mic", so the uid alone is enough to refuse the device.
    graph.devices[0].uid = "BlackHole2ch_UID";
    EXPECT_FALSE(MicRoute::defaultInput(graph));
}

TEST(MicCaptureWindow, StallsWithoutAudioAndCompletesAfterTwentySeconds)
{
    Window limited(Window::Listening::limited, 10s);
    // An instant before the window's start counts as stalled too. Neither stall is final, because
    // the audio at 11 s sets the window collecting again.
    EXPECT_EQ(limited.step(9s), Window::Step::stalled);
    EXPECT_EQ(limited.step(13s), Window::Step::stalled);
    EXPECT_EQ(limited.append(silence(1), 11s), Window::Step::collecting);
    EXPECT_EQ(limited.step(29s), Window::Step::collecting);
    // The twenty seconds run from the start at 10 s, not from the first audio at 11 s.
    EXPECT_EQ(limited.step(30s), Window::Step::complete);

    Window ongoing(Window::Listening::ongoing, 0s);
    for (auto at = 0s; at < 60s; at += 2s)
        EXPECT_EQ(ongoing.append(silence(100), at), Window::Step::collecting);
    // The last chunk came at 58 s, so three seconds without audio stall an ongoing window.
    EXPECT_EQ(ongoing.step(61s), Window::Step::stalled);
}

TEST(MicCaptureWindow, JoinsAQuestionThatGoesOnWithinOneChunk)
{
    Window window(Window::Listening::ongoing, 0s);
    ASSERT_TRUE(window.continueCapture(voice(80), 1s, 1));
    const auto events = window.continueCapture(silence(62) + voice(20), 2s, 2).value();
    ASSERT_EQ(events.size(), 2U);
    const auto first = std::get<Window::Endpoint>(events[0]);
    // The chunk ends at 2 s with 200 ms of voice after the pause, so the endpoint is dated 2.0 -
    // 0.2 = 1.8 s.
    EXPECT_DOUBLE_EQ(first.time, 1.8);
    EXPECT_TRUE(std::holds_alternative<Window::Continuation>(events[1]));

    const auto second = speakAndPause(window, 3s);
    EXPECT_EQ(second.token, first.token + 1);
    // The 100 voiced frames since the first endpoint add only 20 silent ones to the count,
    // although the pause lasted 62.
    EXPECT_EQ(second.count, first.count + 120 * 320);
    // Skipping the 44-byte WAV header shows that the joined clip still begins with the first
    // words. A clip is handed out once, and the earlier token no longer serves.
    EXPECT_TRUE(window.deliver(second.token, second.count)->sliced(44).startsWith(voice(80)));
    EXPECT_FALSE(window.deliver(second.token, second.count));
    EXPECT_FALSE(window.deliver(first.token, first.count));
}

TEST(MicCaptureWindow, ResolvesOnlyADeliveredEndpointOnALiveQuietLine)
{
    Window window(Window::Listening::ongoing, 0s);
    const auto first = speakAndPause(window, 1s);
    EXPECT_FALSE(window.resolve(first.token, Window::Resolution::advance, 1s));
    window.deliver(first.token, first.count);
    EXPECT_EQ(window.finishSegment(1s, 1).value().has_value(), false);
    // Audio must be less than 250 ms old. The refusal does not use up the endpoint, so the same
    // token succeeds at 1249 ms.
    EXPECT_FALSE(window.resolve(first.token, Window::Resolution::advance, 1250ms));
    EXPECT_TRUE(window.resolve(first.token, Window::Resolution::advance, 1249ms));

    const auto second = speakAndPause(window, 2s);
    // Advancing emptied the buffer; otherwise the first question would be counted again.
    EXPECT_EQ(second.count, first.count);
    window.deliver(second.token, second.count);
    // A single voiced frame blocks the seal but keeps the token valid, and 200 ms of silence clear
    // the way.
    ASSERT_TRUE(window.continueCapture(voice(1), 2s, 2));
    EXPECT_FALSE(window.resolve(second.token, Window::Resolution::seal, 2s));
    ASSERT_TRUE(window.continueCapture(silence(20), 2s, 2));
    EXPECT_TRUE(window.resolve(second.token, Window::Resolution::seal, 2s));
    EXPECT_TRUE(window.closed());
}

TEST(MicCaptureWindow, DropsAllAudioWithEveryFailure)
{
    // The chunks are half a sample too long, two bytes over one second, and three seconds after
    // the last audio.
    for (const auto& [chunk, at, failure] : {std::tuple{QByteArray(3, 0), 1s, MicFailure::unavailable},
                                             {QByteArray(32'002, 0), 1s, MicFailure::unavailable},
                                             {silence(1), 4s, MicFailure::noBuffers}}) {
        Window window(Window::Listening::ongoing, 0s);
        speakAndPause(window, 1s);
        EXPECT_EQ(window.continueCapture(chunk, at, 1).error(), failure);
        EXPECT_EQ(window.bufferedBytes(), 0);
    }

    // No endpoint is resolved here, so the questions keep joining up, and speech after the
    // twentieth is refused.
    Window window(Window::Listening::ongoing, 0s);
    for (int part = 0; part < 20; ++part)
        speakAndPause(window, 1s);
    EXPECT_EQ(window.continueCapture(voice(10), 1s, 1).error(), MicFailure::continuationLimit);
}

} // namespace
} // namespace sollerin
