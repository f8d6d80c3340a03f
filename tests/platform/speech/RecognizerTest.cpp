/*
 * Feeds synthesized speech to a loaded recognizer in two ways: free transcription, helped by names
 * given beforehand, and matching against a fixed list of phrases. Silence is a valid input for
 * both and gives an empty text or no match.
 */
#include "platform/speech/Recognizer.h"
#include "tests/support/main/Testing.h"
#include "tests/support/speech/Spoken.h"

namespace sollerin {
namespace {

TEST(Recognizer, TranscribesSpeechWithANameThatNoDictionaryHas)
{
    const auto recognizer = Recognizer::load();
    ASSERT_TRUE(recognizer);
    recognizer->expect({"Zudiva"});
    for (const char* voice : {"slt", "rms", "awb"}) {
        const auto heard = recognizer->transcribe(spoken("Zudiva, can you tell me a short story?", voice));
        // Punctuation is dropped and the expected name keeps its capital, while an ordinary first
        // word comes out in lower case, as below.
        EXPECT_EQ(heard.value().text, "Zudiva can you tell me a short story");
        EXPECT_GT(heard->confidence, 0.5);
    }
    EXPECT_EQ(recognizer->transcribe(spoken("Did you see the new view from the office?"))->text,
              "did you see the new view from the office");
    EXPECT_EQ(recognizer->transcribe(std::vector<std::int16_t>(16'000)).value().text, "");
}

TEST(Recognizer, MatchesOnlyAWholePhrase)
{
    const auto recognizer = Recognizer::load();
    const QStringList phrases{"I agree to the live audio.", "no"};
    for (const QString& phrase : phrases)
        EXPECT_EQ(recognizer->match(spoken(phrase), phrases), phrase);
    // The near misses add a negation, change a word or only sound alike; none may be taken for the
    // closest phrase in the list.
    for (const char* other : {"I do not agree to the live audio.", "I disagree to the live audio.",
                              "I agree to the live audio, not.", "I would like to see the radio."})
        EXPECT_EQ(recognizer->match(spoken(other), phrases), std::nullopt) << other;
    EXPECT_EQ(recognizer->match(std::vector<std::int16_t>(16'000), phrases), std::nullopt);
}

} // namespace
} // namespace sollerin
