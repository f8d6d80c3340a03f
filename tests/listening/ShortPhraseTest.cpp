/*
 * Checks how short sounds are judged while a reply is playing, and how whole utterances are
 * measured. A phrase is evaluated on all the audio heard so far; if sound alone does not settle
 * it, its clip is sent out for an answer, which a later evaluation combines with the quiet that
 * followed. The other tests cover pauses in a reply, the running level of the speaker's voice, and
 * the cutting of spoken commands. Generated tones at 16 samples a millisecond make every length
 * and level exact.
 */
#include "Sollerin/listening/ShortPhrase.h"
#include "Sollerin/listening/SpeechPcm.h"
#include "Sollerin/listening/SpokenCommand.h"
#include "platform/audio/Pcm.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Verdict = ShortPhrase::Verdict;

QByteArray quiet(int milliseconds)
{
    return QByteArray(milliseconds * 32, '\0');
}

// A sine whose pitch glides evenly between the two frequencies. The angle is accumulated sample by
// sample, so the changing pitch causes no jumps in the wave. Its mean power is half the squared
// amplitude: 500,000 at the default 1000.
QByteArray hum(int milliseconds, double amplitude = 1000, double fromHertz = 150, double toHertz = 150)
{
    std::vector<std::int16_t> samples(milliseconds * 16);
    double angle = 0;
    for (std::size_t index = 0; index < samples.size(); ++index) {
        angle += 2 * M_PI * std::lerp(fromHertz, toHertz, double(index) / double(samples.size())) / 16'000;
        samples[index] = static_cast<std::int16_t>(amplitude * std::sin(angle));
    }
    return sampleBytes(samples);
}

TEST(ShortPhrase, IsJudgedByItsSoundBeforeAnybodyIsAsked)
{
    struct Case {
        const char* name;
        QByteArray heard;
        Verdict verdict;
        Json settings = Json::object();
        double now = 0.5;
    };
    // The 50 ms gaps are too short to end the phrase, so repeated bursts run on as one sound that
    // is never continuous.
    const QByteArray burst = hum(100) + quiet(50);
    // The pause that ends a phrase lies above 130 ms and at most at 140. A window of 1001 ms is
    // not honoured, since 450 ms already interrupts. The loud hum has nine times the baseline
    // power of 500,000, which decides after only 80 ms. The last two cases hold the same sound, so
    // only the prosody setting separates them.
    const Case cases[] = {
        {"still going", hum(250) + quiet(130), Verdict::wait},
        {"short and level", hum(250) + quiet(140), Verdict::classify},
        {"continuous", hum(450), Verdict::interruption},
        {"continuous, with a longer window", hum(450), Verdict::wait, {{"decision_window_ms", 600.0}}},
        {"a window out of range", hum(450), Verdict::interruption, {{"decision_window_ms", 1001}}},
        {"long in all", burst.repeated(8), Verdict::interruption},
        {"never ending", burst.repeated(6), Verdict::interruption, Json::object(), 1.06},
        {"loud", hum(80, 3000), Verdict::interruption},
        {"rising", hum(400, 1000, 140, 220) + quiet(140), Verdict::interruption},
        {"rising, without prosody", hum(400, 1000, 140, 220) + quiet(140), Verdict::classify, {{"prosody", "off"}}},
    };
    for (const auto& [name, heard, verdict, settings, now] : cases)
        EXPECT_EQ(ShortPhrase(0, PhrasePolicy::from(settings), 500'000).evaluate(heard, now), verdict) << name;
}

TEST(ShortPhrase, IsDismissedOnlyByATimelyAnswerAndLastingQuiet)
{
    const QByteArray heard = hum(250) + quiet(140);
    const auto outcome = [&](std::optional<bool> ignore, const QByteArray& more, double now) {
        ShortPhrase phrase(0, PhrasePolicy::from({}), std::nullopt);
        phrase.evaluate(heard, 0);
        // An answer given before the clip was taken must not count. Otherwise the cases without an
        // answer below would end in an acknowledgment instead of waiting.
        phrase.answer(true);
        EXPECT_TRUE(phrase.clip(heard, 0) == speech_pcm::wave(heard));
        if (ignore) {
            phrase.answer(*ignore);
            // The contrary second answer must change nothing, because the first one stands.
            phrase.answer(!*ignore);
        }
        return phrase.evaluate(heard + more, now);
    };
    // The quiet already in the phrase counts: 140 + 150 = 290 ms still waits, and 140 + 160 = 300
    // ms is enough. Any new sound interrupts, even 5 ms after a favourable answer. Without an
    // answer the phrase waits until 0.9 s.
    EXPECT_EQ(outcome(true, quiet(150), 0.2), Verdict::wait);
    EXPECT_EQ(outcome(true, quiet(160), 0.2), Verdict::acknowledgment);
    EXPECT_EQ(outcome(true, quiet(160) + hum(5), 0.2), Verdict::interruption);
    EXPECT_EQ(outcome(false, quiet(160), 0.2), Verdict::interruption);
    EXPECT_EQ(outcome(std::nullopt, quiet(160), 0.89), Verdict::wait);
    EXPECT_EQ(outcome(std::nullopt, quiet(160), 0.9), Verdict::interruption);
    EXPECT_EQ(outcome(std::nullopt, hum(10), 0.2), Verdict::interruption);
}

TEST(ShortPhrase, FindsThePausesOfAReply)
{
    // At 384,000 bytes a second the 48,000 floats last half a second, and two seconds of silence
    // follow. The pause is reported from about 0.7 to 1.8 s, so neither the first moments of
    // silence nor its later part count.
    const QByteArray reply = sampleBytes(std::vector<float>(48'000, 0.1F)) + QByteArray(2 * 384'000, '\0');
    for (const auto& [position, pausing] :
         {std::pair{0.4, false}, {0.69, false}, {0.71, true}, {1.79, true}, {1.81, false}})
        EXPECT_EQ(afterSpeechPause(reply, position), pausing) << position;
}

TEST(SpeechBaseline, FollowsRealQuestionsSlowly)
{
    SpeechBaseline baseline;
    // Neither recording may set a baseline: the first has too little voice and the second has a
    // different sample rate.
    baseline.observe(speech_pcm::wave(hum(110) + quiet(500)));
    baseline.observe(Wav{.rate = 44'100, .samples = samplesOf<std::int16_t>(hum(500))}.encode());
    EXPECT_EQ(baseline.power(), std::nullopt);
    baseline.observe(speech_pcm::wave(hum(500) + quiet(500)));
    // The quiet half is left out of the measure; averaged in, it would halve the power to 250,000.
    EXPECT_NEAR(baseline.power().value(), 500'000, 2'000);
    baseline.observe(speech_pcm::wave(hum(500, 3000)));
    // The louder question has a power of 4,500,000. A quarter of that and three quarters of
    // 500,000 make 1,500,000.
    EXPECT_NEAR(baseline.power().value(), 1'500'000, 6'000);
}

TEST(SpokenCommand, YieldsAClipOnlyForAnUtteranceOfTheRightLength)
{
    for (const auto& [milliseconds, clipped] : {std::pair{110, false}, {500, true}, {4'000, false}}) {
        SpokenCommand command;
        EXPECT_FALSE(command.append(hum(milliseconds)).ended);
        EXPECT_FALSE(command.append(quiet(350)).ended);
        // The command ends at 400 ms of quiet, whether or not its length is acceptable.
        const auto [ended, clip] = command.append(quiet(50));
        EXPECT_TRUE(ended);
        // The clip keeps 140 ms of the quiet: 44 header bytes and 640 ms at 32 bytes make 20,524.
        EXPECT_EQ(clip.value_or(QByteArray()).size(), clipped ? 44 + (500 + 140) * 32 : 0);
        EXPECT_FALSE(command.collecting());
    }
}

} // namespace
} // namespace sollerin
