/*
 * Checks how ConsentSpeech turns a recording into agreement, refusal or uncertainty. Some tests
 * run the real worker command on synthesized speech, noise, a tone and silence; the others run a
 * shell script as the worker, so that its output and exit are known exactly. Spoken cases pass
 * from answers through window into expectVerdicts, which compares each verdict with the set
 * allowed. Verdicts arrive by callback, so a test has to wait before it judges.
 */
#include "Sollerin/consent/desk/ConsentSpeech.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/Synthesis.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

#include <random>
#include <set>

namespace sollerin {
namespace {

using enum ConsentSpeech::Verdict;

// The speech is held by value, so it lives until its callback has run or the wait gives up. With
// no verdict by then, value() throws and the test fails.
ConsentSpeech::Verdict verdictOf(ConsentSpeech speech, ConsentSpeech::Recording recording)
{
    std::optional<ConsentSpeech::Verdict> verdict;
    speech.recognize(std::move(recording), [&](auto heard) { verdict = heard; });
    EXPECT_TRUE(waitUntil([&] { return verdict.has_value(); }));
    return verdict.value();
}

ConsentSpeech::Worker script(const QString& text)
{
    return [text](int) { return Command{.executable = "/bin/sh", .arguments = {"-c", text}}; };
}

constexpr int windowRate = 24'000;

// What the capture hands over: a five-second window at its rate, in which the answer begins `lead` seconds in.
ConsentSpeech::Recording window(std::span<const std::int16_t> samples, int rate, double lead)
{
    // A lead of 0.25 gives 6,000 zero samples of silence before the answer.
    std::vector<std::int16_t> sound(std::size_t(lead * windowRate));
    const auto answer = pcmFromFloats(resample(floatsFromPcm(samples), rate, windowRate).value());
    sound.insert(sound.end(), answer.begin(), answer.end());
    // Pads with silence, or cuts, to 120,000 samples, so every window has the same length whatever
    // the voice's pace.
    sound.resize(5 * windowRate);
    return {sampleBytes(sound), windowRate};
}

struct Case {
    ConsentSpeech::Recording recording;
    std::string label;
    std::set<ConsentSpeech::Verdict> allowed;
};

// Each text in each voice that the app speaks with, beginning at each of the leads.
std::vector<Case> answers(const std::vector<const char*>& texts, const std::vector<double>& leads,
                          const std::set<ConsentSpeech::Verdict>& allowed)
{
    std::vector<Case> cases;
    // Without installed voices the loop would build no cases, and the spoken tests would pass
    // without hearing anything.
    EXPECT_GE(SystemVoice::installed().size(), 3u) << "Flite's voices at least";
    for (const SystemVoice& voice : SystemVoice::installed()) {
        for (const char* text : texts) {
            const auto speech = synthesize(text, voice).value();
            for (const double lead : leads) {
                cases.push_back({window(speech.samples, speech.rate, lead),
                                 voice.identifier.toStdString() + " \"" + text + "\" at " + std::to_string(lead),
                                 allowed});
            }
        }
    }
    return cases;
}

// Runs the real worker on every case, a few at once.
void expectVerdicts(std::vector<Case> cases)
{
    constexpr std::size_t atOnce = 3;
    // Sized before the first check starts, so a callback can fill its own slot in whatever order
    // the checks end.
    std::vector<std::optional<ConsentSpeech::Verdict>> verdicts(cases.size());
    std::vector<std::unique_ptr<ConsentSpeech>> checks;
    std::size_t done = 0;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // At index 3 with none done, 3 - 0 is not below 3, so the fourth check waits until one has
        // finished.
        EXPECT_TRUE(waitUntil([&] { return index - done < atOnce; }));
        checks.push_back(std::make_unique<ConsentSpeech>(ConsentSpeech::command, 50s));
        checks.back()->recognize(std::move(cases[index].recording), [&, index](auto verdict) {
            verdicts[index] = verdict;
            ++done;
        });
    }
    EXPECT_TRUE(waitUntil([&] { return done == cases.size(); }));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // A missing verdict fails too, and is printed as uncertain. The letter is picked by the
        // verdict's number, so the string must keep the order of the enumeration.
        EXPECT_TRUE(verdicts[index] && cases[index].allowed.contains(*verdicts[index]))
            << cases[index].label << " gave "
            << "YN?"[int(verdicts[index].value_or(uncertain))];
    }
}

const std::vector<double> everyLead{0, 0.25, 0.5, 0.75, 1, 1.25, 1.5};

TEST(ConsentSpeech, HearsAnAnswerThatBeginsAnywhereInTheFirstSecondAndAHalf)
{
    auto cases = answers({"I agree to the live audio."}, everyLead, {agreement});
    for (auto& refusing :
         answers({"No, I do not agree.", "I don't agree to the live audio.", "No."}, everyLead, {refusal}))
        cases.push_back(std::move(refusing));
    expectVerdicts(std::move(cases));
}

TEST(ConsentSpeech, NothingElseIsAnAnswer)
{
    const std::vector<double> leads{0.5, 1.5};
    auto cases = answers({"I agree to the live video.", "I don't know.", "I agree.", "Can you see my slides?",
                          "Hello everyone, thanks for having me."},
                         leads, {uncertain});
    // Other ways of refusing may count as a refusal.
    for (auto& refusing :
         answers({"I disagree.", "I cannot agree to the live audio.", "Nobody would agree to the live audio."}, leads,
                 {refusal, uncertain}))
        cases.push_back(std::move(refusing));

    std::vector<float> noise(5 * windowRate);
    // The fixed seed repeats the same noise in every run, within about 0.27 either side of zero.
    std::ranges::generate(noise, [random = std::mt19937(1)]() mutable { return float(std::int32_t(random())) / 8e9f; });
    cases.push_back({{sampleBytes(pcmFromFloats(noise)), windowRate}, "noise", {uncertain}});
    cases.push_back({window(tone(400, 3, windowRate), windowRate, 1), "a tone", {uncertain}});
    cases.push_back({{QByteArray(2 * 5 * windowRate, 0), windowRate}, "silence", {uncertain}});
    expectVerdicts(std::move(cases));
}

TEST(ConsentSpeech, OnlyOneCleanByteIsAnAnswer)
{
    // Each script but the last reads all its input first. A newline after the letter, a non-zero
    // exit, death by a signal or an unread recording makes the answer uncertain, even though Y was
    // printed.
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
    // The worker would say Y to each, so uncertain must come from the recording itself. At 24,000
    // samples a second, 11,998 bytes is one sample short of a quarter second and 384,002 is one
    // sample over eight seconds.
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
    // Starting the second check must silence this one, even though its script would print Y as
    // well.
    speech.recognize({QByteArray(24'000, 0), 24'000}, [](auto) { ADD_FAILURE(); });
    speech.recognize({QByteArray(24'000, 0), 24'000}, [&](auto) { completed = true; });
    EXPECT_TRUE(waitUntil([&] { return completed; }));
}

} // namespace
} // namespace sollerin
