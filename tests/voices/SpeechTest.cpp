/*
 * Checks the path from text to a speaking portrait: synthesis, analysis of the sound, cues from a
 * script, and takes that carry samples and a score for the mouth. Voices answer through callbacks,
 * which the tests wait for, and cancelling or destroying a voice must silence its callback. The
 * neural voice is tried with the application's own worker and with shell scripts installed in its
 * place. The last tests repeat a short phrase at fixed intervals and verify the exact result.
 */
#include "Sollerin/avatar/PortraitTimeline.h"
#include "Sollerin/voices/CueScript.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "Sollerin/voices/SpeechRuntime.h"
#include "Sollerin/voices/TimedSpeech.h"
#include "platform/audio/Pcm.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Take = AvatarVoice::Take;
using testing::ElementsAre;

// Gives a constant level instead of a wave, so each frame of the sound has the same energy and
// expected values are easy to work out.
std::vector<std::int16_t> tone(int count)
{
    return std::vector<std::int16_t>(count, 8'000);
}

std::optional<Take> renderWith(NeuralVoice& voice, const QString& text)
{
    // The outer optional tells whether the callback came, the inner one whether it brought a take.
    // One level could not tell a refused text from a wait that ran out.
    std::optional<std::optional<Take>> result;
    voice.render(text, std::make_shared<AvatarVoice>(), [&](std::optional<Take> take) { result = take; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(std::nullopt);
}

TEST(SystemVoices, MarkWordsInUtf16UnitsAndNeverReadMarkup)
{
    const QString text = "😀 Café, I’d <b>go</b> — now?";
    for (const auto& voice : SystemVoice::installed()) {
        SCOPED_TRACE(voice.identifier.toStdString());
        const auto speech = synthesize(text, voice);
        ASSERT_TRUE(speech);
        QStringList words;
        // Marks count UTF-16 units, as QString does. The emoji takes two of them, so marks counted
        // in characters would cut "Café" one place too early.
        for (const auto& mark : speech->marks)
            words << text.mid(mark.start, mark.length);
        EXPECT_THAT(words, testing::IsSupersetOf({"Café", "now"}));
        EXPECT_TRUE(std::ranges::is_sorted(speech->marks, {}, &WordMark::sample));

        // If the tag were obeyed, the pause alone would last 30 seconds, so less than 15 seconds
        // of sound shows that it was not.
        const auto pause = synthesize("one <break time=\"30s\"/> two", voice);
        EXPECT_LT(std::ssize(pause.value().samples), 15 * pause->rate);
    }
}

TEST(SpeechAnalysis, NormalisesEnergyAndFlagsQuestionsAndPhrases)
{
    const QString text = "Ready? Yes go";
    const auto analysis =
        analyse(text, {24'000, tone(24'000), {{0, 0, 5}, {0, 7, 3}, {12'000, 7, 3}, {18'000, 2, 2}, {24'000, 11, 2}}});
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->energy.size(), 100u);
    EXPECT_NEAR(analysis->energy[50], 0.4515, 1e-4);
    EXPECT_THAT(analysis->words,
                ElementsAre(testing::FieldsAre(0, "Ready", true, false), testing::FieldsAre(0.5, "Yes", false, true)));

    // A second of sound at level 140 is too quiet to analyse; at 8,000 the same length is
    // accepted.
    EXPECT_FALSE(analyse(text, {24'000, std::vector<std::int16_t>(24'000, 140), {}}));
}

TEST(SpeechAnalysis, SpreadsUnmarkedWordsOverTheVoicedFrames)
{
    auto samples = tone(36'000);
    // Silences the first 12,000 of 36,000 samples, which is half a second. The two words share the
    // voiced second that is left, so they start at 0.5 and 1.0. Either kind of apostrophe stays
    // inside its word.
    std::fill_n(samples.begin(), 12'000, 0);
    const auto analysis = analyse("don't, don’t", {24'000, samples, {}}).value();
    EXPECT_EQ(analysis.onset, 0.5);
    EXPECT_THAT(analysis.words, ElementsAre(testing::FieldsAre(0.5, "don't", false, false),
                                            testing::FieldsAre(1.0, "don’t", false, true)));
}

TEST(CueScript, RefusesWhatIsNotJsonAndLoadsAgainAfterAFailure)
{
    const QTemporaryDir folder;
    CueScript script(folder.filePath("cues.js"));
    const SpeechAnalysis analysis{.energy = {0.5}, .duration = 2};
    // These fail at different stages: while loading, for want of a score function, during the
    // call, and in results that are not a plain object of JSON values.
    for (const char* source :
         {"throw 1", "var SpeechCues = {}", "var SpeechCues = {score() { throw {} }}",
          "var SpeechCues = {score: () => [1]}", "var SpeechCues = {score: () => ({a: NaN})}",
          "var SpeechCues = {score: () => ({a: [new Date]})}", "var SpeechCues = {score: () => ({a() {}})}"}) {
        writeTestFile(folder.filePath("cues.js"), source);
        EXPECT_FALSE(script.score(analysis)) << source;
    }
    // The same object has to read the file again after its failures, or the corrected script would
    // go unnoticed.
    writeTestFile(folder.filePath("cues.js"), "var SpeechCues = {score: (words, energy, duration) => ({duration})}");
    EXPECT_EQ(script.score(analysis), Json({{"duration", 2}}));
}

TEST(AvatarVoice, TheMouthOpensWithTheSoundAndClosesInPauses)
{
    std::optional<Take> take;
    AvatarVoice voice;
    voice.render("Hello there. Who made you move?", voiceOf(LocalHost::divu).value(), [&](auto done) { take = done; });
    ASSERT_TRUE(waitUntil([&] { return take.has_value(); }));
    EXPECT_EQ(take->words, 6);
    EXPECT_EQ(take->score["beats"].back()[3], 2) << "the question lifts the brows";

    const PortraitTimeline timeline(take->score);
    const auto energy = take->score["energy"].get<std::vector<double>>();
    int loud = 0, open = 0, silent = 0;
    float round = 0;
    // Keeps seven frames clear at both ends, so the window of 15 frames around each one lies
    // inside the energy. Adding on the left also avoids an unsigned subtraction that would wrap
    // for a short take.
    for (std::size_t frame = 7; frame + 7 < energy.size(); ++frame) {
        const auto pose = timeline.pose(frame / 100.0);
        round = std::max(round, pose.round);
        loud += energy[frame] > 0.3;
        open += energy[frame] > 0.3 && pose.open > 0.08;
        // A frame counts as a pause only if its whole window is quiet, which leaves the mouth time
        // to close and to open again beside the sound.
        if (std::ranges::max(std::span(energy).subspan(frame - 7, 15)) < 0.01) {
            ++silent;
            EXPECT_EQ(pose.open, 0) << frame;
        }
    }
    // Without a pause in the take, the check for a closed mouth would have passed without ever
    // running.
    EXPECT_GT(silent, 0);
    EXPECT_GT(open, loud * 0.6);
    EXPECT_GT(round, 0.3);
}

TEST(AvatarVoice, ACancelledOrReleasedRenderNeverCompletes)
{
    const auto voice = voiceOf(LocalHost::zudiva).value();
    // Both callbacks hold a copy. The count returns to 1 once both have been destroyed, which
    // shows that they can no longer run, not merely that they are late.
    const auto alive = std::make_shared<int>();
    AvatarVoice cancelled;
    cancelled.render("No.", voice, [alive](auto) { FAIL(); });
    cancelled.cancel();
    // The temporary voice is destroyed at the end of this statement, while its render has only
    // been requested.
    AvatarVoice().render("No.", voice, [alive](auto) { FAIL(); });
    EXPECT_TRUE(waitUntil([&] { return alive.use_count() == 1; }));
}

TEST(AvatarVoice, TakesNeuralSoundOnceAndMatchesItsMarksInOrder)
{
    const QByteArray pcm = sampleBytes(tone(24'000));
    AvatarVoice voice;
    // Refused in turn for the sample rate, for an odd number of bytes in 16-bit sound, and for one
    // sample more than 42 seconds: 42 × 24,000 = 1,008,000. Such a refusal does not use up the
    // voice, as the success below shows.
    EXPECT_FALSE(voice.renderPCM("Go", pcm, 22'050, Json::array()));
    EXPECT_FALSE(voice.renderPCM("Go", pcm.left(4'801), 24'000, Json::array()));
    EXPECT_FALSE(voice.renderPCM("Go", sampleBytes(tone(1'008'001)), 24'000, Json::array()));

    // The sound lasts one second, so the marks at -0.5 and 42 lie outside it; the dash is no word
    // and the last entry has no text. After the "go" at 0, only one of those at 0.5 and 0.7 can
    // fit, since they come in the opposite order to the text. That makes two words.
    const auto marks = *parseJson(R"([[-0.5,"go"],[0,"go"],[0.1,"—"],[42,"on"],[0.5,"go"],[0.7,"on"],[0.8]])");
    EXPECT_EQ(voice.renderPCM("Go on — go", pcm, 24'000, marks).value().words, 2);
    EXPECT_FALSE(voice.renderPCM("Go", pcm, 24'000, marks));
}

TEST(VoiceEngine, AutomaticMatchesTheMachine)
{
    using enum VoiceEngine;
    constexpr auto GiB = 1ULL << 30;
    constexpr auto nominal = ThermalState::nominal;
    // Most rows change one thing to move the choice. With 24 GiB the result is qwen and with 16
    // GiB kokoro; a serious thermal state still allows kokoro, a critical one leaves the system
    // voice. The 2 GiB limit is inclusive, as one byte less shows.
    const std::pair<MachineCapacity, VoiceEngine> cases[] = {
        {{24 * GiB, 10 * GiB, nominal, false, true, true}, qwen},
        {{16 * GiB, 10 * GiB, nominal, false, true, true}, kokoro},
        {{32 * GiB, 21 * GiB, nominal, true, true, true}, kokoro},
        {{32 * GiB, 21 * GiB, ThermalState::serious, false, true, true}, kokoro},
        {{32 * GiB, 21 * GiB, ThermalState::critical, false, true, true}, system},
        {{32 * GiB, 2 * GiB, nominal, false, true, true}, kokoro},
        {{32 * GiB, 2 * GiB - 1, nominal, false, true, true}, system},
        {{16 * GiB, 10 * GiB, nominal, false, true, false}, system},
    };
    for (const auto& row : cases)
        EXPECT_EQ(voiceEnginePolicy(row.first), row.second) << &row - cases;
}

TEST(NeuralVoice, OurWorkerSpeaksWhereNoRuntimeIsInstalled)
{
    NeuralVoice voice(VoiceEngine::kokoro, LocalHost::zudiva);
    std::optional<bool> ready;
    voice.warm([&](bool isReady) { ready = isReady; });
    ASSERT_TRUE(waitUntil([&] { return ready.has_value(); }));
    EXPECT_TRUE(*ready);

    // Refusing a text without words or one that is too long must not harm the worker, which has to
    // speak the next text.
    EXPECT_FALSE(renderWith(voice, "…"));
    EXPECT_FALSE(renderWith(voice, QString(5'000, 'a')));
    EXPECT_EQ(renderWith(voice, "Still here.").value().rate, 24'000);
    EXPECT_TRUE(voice.readyForSwitch());
    voice.cancel();
    EXPECT_FALSE(voice.readyForSwitch());
}

// Installs a speech runtime whose interpreter is a shell script.
class InstalledRuntime : public testing::Test {
protected:
    // Puts the script in the interpreter's place. The speech source may be empty because a shell
    // script never reads it, but the files are there so that the runtime and its voice pack are
    // found.
    void install(const QByteArray& script)
    {
        writeTestScript(runtime_.runtime(), script);
        writeTestFile(runtime_.release + "/speech/local_voice.py", "");
        writeTestFile(runtime_.packs() + "/Kokoro-82M-bf16/verified.json", "{}");
    }
    // The release folder is shared by the whole process, so a runtime left behind would also be
    // found by tests that expect none.
    void TearDown() override { QDir(runtime_.release).removeRecursively(); }

    const SpeechRuntime& runtime_ = SpeechRuntime::current();
};

TEST_F(InstalledRuntime, AMalformedReplyEndsTheWorkerAndTheNextRenderStartsAFreshOne)
{
    // Gives up unless the arguments and the offline setting are as expected. It then answers each
    // request with the request's own text, less its quotes, as the header and 4,800 bytes as the
    // sound, so a test picks the reply's header through the text it renders.
    install(R"(test "$1 $2 $3 $5 $6 $7" = "-I -B -u kokoro divu $PWD" && test "$HF_HUB_OFFLINE" = 1 || exit
echo READY
while read -r line; do echo "$line" | tr -d '"'; head -c 4800 /dev/zero | tr '\0' x; done)");
    NeuralVoice voice(VoiceEngine::kokoro, LocalHost::divu);
    const auto withMarks = [](int count) { return "[4800,[" + QStringList(count, "[]").join(',') + "]]"; };
    // The lengths are one sample short of the accepted 4,800 bytes, an odd count, and one sample
    // over 42 seconds. The others lack the marks, have a third element, hold a mark that is no
    // list, or carry 281 marks where 280 are still accepted.
    for (const QString& header :
         QStringList{"[4798,[]]", "[4801,[]]", "[2016002,[]]", "[4800]", "[4800,[],1]", "[4800,[1]]", withMarks(281)}) {
        EXPECT_FALSE(renderWith(voice, header)) << header.toStdString();
        // Uses the same voice after each bad reply, so it passes only if a new worker was started.
        // The 4,800 bytes make 2,400 samples.
        EXPECT_EQ(renderWith(voice, withMarks(280)).value().samples.size(), 2'400u);
    }
}

TEST_F(InstalledRuntime, CancellingEndsAWorkerThatIsStillLoading)
{
    // The worker never says that it is ready. Its lock belongs to the open descriptor, which sleep
    // inherits, so the lock stays held until both the shell and sleep have gone.
    install("exec 3>lock; flock 3; touch started; sleep 600");
    NeuralVoice voice(VoiceEngine::kokoro, LocalHost::divu);
    std::optional<bool> ready;
    voice.warm([&](bool isReady) { ready = isReady; });
    voice.render("Hello", std::make_shared<AvatarVoice>(), [](auto) { FAIL(); });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(runtime_.packs() + "/started"); }));

    voice.cancel();
    ASSERT_TRUE(waitUntil([&] { return ready.has_value(); }));
    EXPECT_FALSE(*ready);
    // Getting the lock within the limit proves that the worker's child has ended too, which
    // watching the shell alone would not show.
    const Command takeLock{.executable = "/usr/bin/flock", .arguments = {runtime_.packs() + "/lock", "/bin/true"}};
    EXPECT_TRUE(runBounded(takeLock, {.timeout = 60s})) << "something inside the sandbox still runs";
}

TEST(TimedSpeech, AcceptsOnlyShortPlainPhrases)
{
    EXPECT_TRUE(TimedSpeech::check());
    for (const char* phrase : {"I’d", "www", "été (oui) – 2"})
        EXPECT_TRUE(TimedSpeech::create(phrase, 2, 100)) << phrase;
    // Refused are markup characters, things that read as a link, a leading dash, a text without a
    // word, and an invisible variation selector. A bare "www" is still a plain word.
    for (const char* phrase : {"a & b", "mailto:a", "- a", "WWW.a", "...", "a\ufe0f"})
        EXPECT_FALSE(TimedSpeech::create(phrase, 2, 100)) << phrase;
    EXPECT_FALSE(TimedSpeech::create(QString(23, 'a'), 12, 100));
}

TEST(TimedSpeech, VerificationCatchesAnyDepartureFromTheTiming)
{
    const auto timed = TimedSpeech::create("Oh", 5, 1000).value();
    const auto once = AvatarVoice().renderPCM("Oh", sampleBytes(tone(4'800)), 24'000, Json::array());
    const Take take = timed.assemble(once.value()).value();
    // The phrase lasts 4,800 samples, or 0.2 seconds, and is spoken five times with four gaps of a
    // second: 5 × 4,800 + 4 × 24,000 = 120,000. The second window therefore starts at 1.2.
    EXPECT_EQ(take.samples.size(), 120'000u);
    EXPECT_EQ(take.score["speechWindows"][1][0], 1.2);
    EXPECT_TRUE(timed.verify(take));

    // Each change is small enough to pass a loose comparison. Energy frame 50 lies at 0.5 seconds,
    // inside the first gap, and the last window ends at the next double after 5.0, so its time has
    // to match exactly.
    const std::function<void(Take&)> damages[] = {
        [](Take& broken) { broken.samples.back() = 7'999; },
        [](Take& broken) { broken.score["energy"][50] = 0.1; },
        [](Take& broken) { broken.score["mouth"][0][0] = 0.5; },
        [](Take& broken) { broken.score["speechWindows"][4][1] = std::nextafter(5.0, 6.0); },
        [](Take& broken) { broken.samples.clear(); },
    };
    for (const auto& damage : damages) {
        Take broken = take;
        damage(broken);
        EXPECT_FALSE(timed.verify(broken)) << &damage - damages;
    }
}

} // namespace
} // namespace sollerin
