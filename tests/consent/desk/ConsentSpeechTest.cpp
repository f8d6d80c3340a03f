#include "Sollerin/consent/desk/ConsentSpeech.h"
#include "platform/audio/Pcm.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

#include <random>

namespace sollerin {
namespace {

using enum ConsentSpeech::Verdict;

ConsentSpeech::Verdict verdictOf(ConsentSpeech speech, ConsentSpeech::Recording recording)
{
    std::optional<ConsentSpeech::Verdict> verdict;
    speech.recognize(std::move(recording), [&](auto heard) { verdict = heard; });
    EXPECT_TRUE(waitUntil([&] { return verdict.has_value(); }));
    return verdict.value();
}

// As the real worker hears it: somewhere in a five-second window.
ConsentSpeech::Verdict heard(std::vector<std::int16_t> samples)
{
    samples.insert(samples.begin(), 12'000, 0);
    samples.resize(80'000);
    return verdictOf(ConsentSpeech(ConsentSpeech::command, 50s), {sampleBytes(samples), 16'000});
}

ConsentSpeech::Worker script(const QString& text)
{
    return [text](int) { return Command{.executable = "/bin/sh", .arguments = {"-c", text}}; };
}

TEST(ConsentSpeech, HearsAgreementAndRefusalInEveryVoice)
{
    for (const char* voice : {"slt", "rms", "awb"}) {
        EXPECT_EQ(heard(spoken("I agree to the live audio.", voice)), agreement) << voice;
        EXPECT_EQ(heard(spoken("I don't agree to the live audio.", voice)), refusal) << voice;
        EXPECT_EQ(heard(spoken("No.", voice)), refusal) << voice;
    }
}

TEST(ConsentSpeech, NothingElseIsAgreement)
{
    for (const char* sentence : {"I disagree.", "I cannot agree to the live audio.", "I agree to the live video.",
                                 "I agree.", "Yes.", "I agree to the live audio, only joking.",
                                 "Nobody would agree to the live audio.", "Can you see my slides?"}) {
        for (const char* voice : {"slt", "rms"})
            EXPECT_NE(heard(spoken(sentence, voice)), agreement) << sentence << ' ' << voice;
    }

    std::vector<std::int16_t> noise(48'000);
    std::ranges::generate(noise, [random = std::mt19937(1)]() mutable { return std::int16_t(random()) / 4; });
    for (const auto& sound : {noise, tone(400, 3, 16'000), {}})
        EXPECT_EQ(heard(sound), uncertain);
}

TEST(ConsentSpeech, OnlyOneCleanByteIsAnAnswer)
{
    const std::map<QString, ConsentSpeech::Verdict> workers = {
        {"cat >/dev/null; printf Y", agreement},
        {"cat >/dev/null; printf N", refusal},
        {"cat >/dev/null; echo Y", uncertain},
        {"cat >/dev/null; printf Y; exit 1", uncertain},
        {"cat >/dev/null; printf Y; kill $$", uncertain},
        {"printf Y", uncertain},
    };
    const ConsentSpeech::Recording recording{QByteArray(240'000, 0), 24'000};
    for (const auto& [text, verdict] : workers)
        EXPECT_EQ(verdictOf(ConsentSpeech(script(text)), recording), verdict) << text.toStdString();
    EXPECT_EQ(verdictOf(ConsentSpeech(script("sleep 600"), 100ms), recording), uncertain);

    const auto agreeable = script("cat >/dev/null; printf Y");
    for (const ConsentSpeech::Recording& bad : {ConsentSpeech::Recording{QByteArray(11'998, 0), 24'000},
                                                {QByteArray(384'002, 0), 24'000},
                                                {recording.pcm, 44'100},
                                                {recording.pcm, 24'000, true}})
        EXPECT_EQ(verdictOf(ConsentSpeech(agreeable), bad), uncertain);
}

TEST(ConsentSpeech, ACheckThatWasReplacedNeverCompletes)
{
    ConsentSpeech speech(script("cat >/dev/null; printf Y"));
    bool completed = false;
    speech.recognize({QByteArray(24'000, 0), 24'000}, [](auto) { ADD_FAILURE(); });
    speech.recognize({QByteArray(24'000, 0), 24'000}, [&](auto) { completed = true; });
    EXPECT_TRUE(waitUntil([&] { return completed; }));
}

} // namespace
} // namespace sollerin
