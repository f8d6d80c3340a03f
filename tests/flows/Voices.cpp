/*
 * Checks the app's voices by running its program with a rendering option and transcribing the
 * sound it writes. Text goes in on standard input, and the exit code and output come back
 * together, so refusals can be compared as a pair. The last test instead drives the running app,
 * where a profile and a signal changed on one side must be seen on the other.
 */
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Bundle.h"
#include "platform/speech/Recognizer.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"

namespace sollerin {
namespace {

RunResult render(const QString& option, const QByteArray& text, const std::map<QString, QString>& environment = {})
{
    // The output limit is 4 << 20, or 4'194'304 bytes. At 48'000 samples a second and two bytes
    // each, that is room for about 43 seconds of sound.
    return runBounded(
               {.executable = Bundle::main().program("Sollerin"), .arguments = {option}, .environment = environment},
               {.timeout = 120s, .maxOutputBytes = 4 << 20, .input = text})
        .value();
}

TEST(Voices, ARenderedReplyCanBeUnderstood)
{
    // Loaded once and used for both voices.
    const auto recognizer = Recognizer::load();
    for (const char* option : {"--render-reply", "--render-zudiva"}) {
        const auto sound =
            floatsFromPcm(samplesOf<std::int16_t>(render(option, "Can you tell me a short story?").output));
        const auto heard =
            recognizer->transcribe(pcmFromFloats(resample(sound, 48'000, Recognizer::sampleRate).value()));
        // The recognizer's text has no capitals or punctuation, so the expected sentence has none
        // either.
        EXPECT_EQ(heard.value().text, "can you tell me a short story") << option;
    }
    // Five texts that must be refused with code 7 and no sound: a line break, blanks alone, a byte
    // that never occurs in UTF-8, 281 letters, and a long run of numbers. The last has 30 × 8 =
    // 240 bytes, so it is shorter than the letters and still refused.
    for (const QByteArray& text : {QByteArray("Hello\n"), QByteArray("   "), QByteArray("\xff"), QByteArray(281, 'a'),
                                   QByteArray("9999999 ").repeated(30)})
        EXPECT_THAT(render("--render-reply", text), testing::FieldsAre(7, "")) << text.toStdString();
}

TEST(Voices, AHostWhoseVoiceDoesNotLoadIsRefused)
{
    const QString boundaries = "--check-profile-boundaries";
    EXPECT_THAT(render(boundaries, {}),
                testing::FieldsAre(0, "Verified profile turn boundaries, privacy holds and exact identity "
                                      "acknowledgement.\n"));

    // Zudiva's voice library is there but registers no voice.
    const std::map<QString, QString> brokenVoice = {{"LD_LIBRARY_PATH", buildPath("tests/broken-voice")}};
    EXPECT_THAT(render(boundaries, {}, brokenVoice), testing::FieldsAre(7, "Profile boundary check failed.\n"));
    EXPECT_THAT(render("--render-zudiva", "Good morning, everyone.", brokenVoice), testing::FieldsAre(7, ""));
    // Over 48'000 bytes is more than half a second of 16-bit sound at 48'000 samples a second, so
    // this is speech and not an empty result.
    EXPECT_GT(render("--render-reply", "Good morning, everyone.", brokenVoice).output.size(), 48'000)
        << "Divu's voice still loads";
}

TEST(Voices, TheUserAndTheAssistantShareProfilesAndSignals)
{
    InstalledApp app;
    Assistant codex;
    codex.call("profiles_save", {{"id", "kai"},
                                 {"displayName", "Kai"},
                                 {"wakeName", "Kai"},
                                 {"avatar", "zudiva"},
                                 {"style", "2d"},
                                 {"voice", "ryan"}});
    ASSERT_TRUE(app.press("Host Profiles…"));
    EXPECT_EQ(codex.call("profiles_select", {{"id", "kai"}})["active"]["id"], "kai");
    EXPECT_TRUE(app.shows("Current · Kai (Ryan)"));
    saveScreenshot("host-profiles");

    // The signal was on, so this press turns it off, despite the wording of the button. The
    // assistant asks only after "Preference saved." has appeared.
    ASSERT_TRUE(app.press("Meeting Signals…") && app.press("Enable Privacy pause") && app.shows("Preference saved."));
    EXPECT_EQ(codex.call("signals_get", {{"id", "privacyPause"}})["signal"]["enabled"], false);
    saveScreenshot("meeting-signals");
}

} // namespace
} // namespace sollerin
