/*
 * Plays synthesized speech, tones and noise into the interruption gate and checks when it fires.
 * The gate is first given the reply as its reference, then receives the microphone line in small
 * chunks. Echoes are made by mixing the same reply into the line, later and quieter, so the gate
 * has to tell it from a new voice.
 */
#include "Sollerin/listening/InterruptionGate.h"
#include "tests/support/main/Testing.h"
#include "tests/support/speech/ReplyReference.h"
#include "tests/support/speech/Spoken.h"

#include <random>

namespace sollerin {
namespace {

using Mode = InterruptionGate::Mode;
using Sound = std::vector<std::int16_t>;

const Sound& reply()
{
    static const Sound sound = spoken("The harbour opens at nine, and the first boat leaves an hour later.", "slt");
    return sound;
}

Sound mixed(Sound line, const Sound& sound, double delaySeconds, double gain)
{
    // At 16,000 samples a second, a delay of 0.3 seconds starts at sample 4,800. The line grows
    // when the sound runs past its end.
    const auto offset = static_cast<std::size_t>(delaySeconds * 16'000);
    line.resize(std::max(line.size(), offset + sound.size()));
    for (std::size_t index = 0; index < sound.size(); ++index)
        line[offset + index] += static_cast<std::int16_t>(sound[index] * gain);
    return line;
}

// The second of the line at which the gate fires.
std::optional<double> firing(InterruptionGate& gate, const Sound& line)
{
    // 416 bytes are 208 samples, or 13 milliseconds. The result is the start of the chunk that
    // fired: byte 48,000 is second 1.5.
    constexpr qsizetype chunk = 416;
    const QByteArray bytes = sampleBytes(line);
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
        if (gate.push(bytes.mid(offset, chunk)))
            return offset / 32'000.0;
    }
    return std::nullopt;
}

std::optional<double> firing(Mode mode, const Sound& line)
{
    InterruptionGate gate(mode);
    EXPECT_TRUE(gate.begin(replyReference(reply())));
    return firing(gate, line);
}

TEST(InterruptionGate, IgnoresTheRepliesEchoAndFiresOnAnotherVoiceOverIt)
{
    const Sound echo = mixed({}, reply(), 0.3, 0.3);
    for (const Mode mode : {Mode::natural, Mode::command}) {
        EXPECT_EQ(firing(mode, echo), std::nullopt);
        // The other voice starts at 1.5 seconds, so firing earlier would mean that the echo set it
        // off.
        const auto fired = firing(mode, mixed(echo, spoken("Hold on, which one?"), 1.5, 0.6));
        EXPECT_THAT(fired, testing::Optional(testing::AllOf(testing::Gt(1.5), testing::Lt(2.3))));
    }
    // The reply itself fires the gate when it comes 2.2 seconds late, as that is too late to pass
    // for an echo.
    EXPECT_TRUE(firing(Mode::natural, mixed({}, reply(), 2.2, 0.3)));
}

TEST(InterruptionGate, IgnoresTonesNoiseAndSpeechLongAfterTheReply)
{
    Sound tone(32'000);
    Sound noise(32'000);
    std::minstd_rand random;
    for (std::size_t index = 0; index < tone.size(); ++index) {
        // Sixteen samples make one wave, which is a tone of 1,000 Hz.
        tone[index] = static_cast<std::int16_t>(8000 * std::sin(index * M_PI / 8));
        noise[index] = static_cast<std::int16_t>(static_cast<int>(random() % 16'000) - 8000);
    }
    const Sound late = mixed({}, spoken("Hello there."), reply().size() / 16'000.0 + 2, 1);
    for (const Sound& line : {tone, noise, late})
        EXPECT_EQ(firing(Mode::natural, line), std::nullopt);
}

TEST(InterruptionGate, ArmsOnlyWithASoundReferenceAndDisarmsOnABadChunk)
{
    // Twelve stereo frames of two floats make 96 bytes. The bad sizes below are 88 bytes, which is
    // eleven frames, and 100, which is no whole number of them.
    const auto stereo = [](float left, float right) { return sampleBytes(std::array{left, right}).repeated(12); };
    InterruptionGate gate(Mode::natural);
    EXPECT_TRUE(gate.begin(stereo(1.5, 0)));
    for (const QByteArray& bad : {stereo(1.5, 1.5), stereo(NAN, 0), QByteArray(88, 0), QByteArray(100, 0)})
        EXPECT_FALSE(gate.begin(bad));
    EXPECT_FALSE(InterruptionGate(Mode::off).begin(stereo(0, 0)));

    for (const int bytes : {3, 8'194}) {
        // Each pass arms the gate again, since the bad chunk is expected to disarm it. Three bytes
        // split a sample in half.
        ASSERT_TRUE(gate.begin(replyReference(reply())));
        gate.push(QByteArray(bytes, 0));
        EXPECT_EQ(firing(gate, spoken("Hello there.")), std::nullopt);
    }
}

} // namespace
} // namespace sollerin
