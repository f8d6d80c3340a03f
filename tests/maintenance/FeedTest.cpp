#include "Sollerin/maintenance/MacRelease.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "platform/security/Signing.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

namespace {

struct Feed : testing::Test {
    QByteArray signedAgain(const QByteArray& changedBody) const
    {
        return changedBody + "<!-- update-signatures:\nedSignature: " + key.sign(changedBody).toBase64() +
               "\nlength: " + QByteArray::number(changedBody.size()) + "\n-->\n";
    }

    const SigningKey key = SigningKey::generate();
    const ReleaseChannel channel{"https://example.test/feed.xml", "https://example.test",
                                 "https://example.test/releases", key.publicKey()};
    const MacRelease release{812, "1.4.12", 1000, QByteArray(64, 's'), "ABCDE12345"};
    const QByteArray document = release.signedFeed(channel, "Today", "Notes", key);
    const QByteArray body = document.left(document.indexOf("<!--"));
};

} // namespace

TEST_F(Feed, GivesItsReleaseToTheSameTeamOrToNone)
{
    EXPECT_EQ(MacRelease::parse(document, channel, "ABCDE12345").value(), release);
    EXPECT_EQ(MacRelease::parse(signedAgain(body), channel, std::nullopt).value(), release);
    EXPECT_EQ(MacRelease::parse(document, channel, "OTHERTEAM1").error(), UpdateReason::incompatible);
    const QByteArray empty = body.left(body.indexOf("<item>")) + "</channel>\n</rss>\n";
    EXPECT_EQ(MacRelease::parse(signedAgain(empty), channel, "OTHERTEAM1").value(), std::nullopt);
}

TEST_F(Feed, AnyDeviationIsUnverifiedEvenWhenSigned)
{
    const std::pair<QByteArray, QByteArray> edits[] = {{"\n", "\r\n"},
                                                       {"<item>", " <item>"},
                                                       {">812<", ">0812<"},
                                                       {"812", "73"},
                                                       {"812", "10000000"},
                                                       {"1.4.12", "1.4"},
                                                       {"™ 1.4.12", "™ 1.4.13"},
                                                       {"Sollerin-812", "Sollerin-811"},
                                                       {"\"1000\"", "\"4294967297\""},
                                                       {"==\"", "\""},
                                                       {"14.2", "14.3"},
                                                       {"Notes", ""},
                                                       {"Notes", "a<b"},
                                                       {"Notes", "\xff"},
                                                       {"Notes", QByteArray(33'000, 'n')},
                                                       {"ABCDE", "abcde"}};
    for (const auto& [from, to] : edits)
        EXPECT_EQ(MacRelease::parse(signedAgain(QByteArray(body).replace(from, to)), channel, "OTHERTEAM1").error(),
                  UpdateReason::unverified)
            << to.left(20).toStdString();
    for (const QByteArray& damaged : {QByteArray(document).replace("Notes", "Motes"),
                                      QByteArray(document).replace("length: ", "length: 0"), document + '\n', body})
        EXPECT_FALSE(MacRelease::parse(damaged, channel, std::nullopt));
}

TEST(UpdateSchedule, ChecksOnceADayOrWhenTheClockWentBack)
{
    EXPECT_FALSE(MacUpdates::due({1000, 1000 + 86'399, true, true}));
    EXPECT_TRUE(MacUpdates::due({1000, 1000 + 86'400, true}));
    EXPECT_TRUE(MacUpdates::due({1000, 999, true}));
    EXPECT_TRUE(MacUpdates::due({1000, 1001, true, true, true}));
    EXPECT_FALSE(MacUpdates::due({0, 1001, false}));
}
