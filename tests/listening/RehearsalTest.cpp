/*
 * Covers the rehearsal pieces that work without a meeting: the built-in checks, the microphone
 * receipt, and the practice slide that travels through an external bridge program. The slide is
 * drawn as raw pixels, sent through the bridge and accepted only if it returns complete.
 */
#include "Sollerin/listening/PracticeFloor.h"
#include "Sollerin/listening/PracticeSlide.h"
#include "Sollerin/listening/SoloRules.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

TEST(SoloRules, PassTheirSelfChecks)
{
    EXPECT_TRUE(SoloAddressing::check());
    EXPECT_TRUE(checkSoloIdle());
    EXPECT_TRUE(SoloReplyRequest::check());
    EXPECT_TRUE(PracticeFloor::check());
}

TEST(SoloMicCheck, AReceiptServesOnceWithinTenSeconds)
{
    SoloMicCheck check;
    // The receipt is dated 100 and good for less than ten seconds: 109.9 passes and 110 does not.
    // Using it spends it, so it has to be issued again before the expiry can be tried.
    check.verified(7, 100);
    EXPECT_TRUE(check.consume(7, 109.9));
    EXPECT_FALSE(check.consume(7, 109.9));
    check.verified(7, 100);
    EXPECT_FALSE(check.consume(7, 110));
}

TEST(PracticeSlide, ComesBackFromTheBridgeAsItWasDrawn)
{
    const QImage slide = PracticeSlide::receive("Maple").value();
    EXPECT_EQ(QByteArrayView(slide.constBits(), slide.sizeInBytes()), PracticeSlide::pixels("Maple").value());
    // A fixed colour at one point keeps two equally blank images from passing. Titles are
    // case-sensitive, as the refusal of "maple" shows.
    EXPECT_EQ(slide.pixelColor(50, 299), QColor(141, 232, 200));
    EXPECT_NE(PracticeSlide::pixels("Maple"), PracticeSlide::pixels("Cedar"));
    EXPECT_FALSE(PracticeSlide::pixels("maple"));
}

TEST(PracticeSlide, ABridgeThatFailsOrChangesTheLengthGivesNoSlide)
{
    const QTemporaryDir folder;
    // In turn the bridge returns the bytes untouched, cuts off the end, adds a newline, and
    // returns everything but exits with a failure. The last shows that the right bytes alone are
    // not enough.
    const std::pair<const char*, bool> bridges[] = {
        {"cat", true}, {"head -c 921599", false}, {"cat; echo", false}, {"cat; exit 1", false}};
    for (const auto& [script, works] : bridges) {
        writeTestScript(folder.filePath("bridge"), script);
        EXPECT_EQ(PracticeSlide::receive("Maple", folder.filePath("bridge")).has_value(), works) << script;
    }
}

} // namespace
} // namespace sollerin
