/*
 * Tests the signed release feed, the daily schedule and the check of a downloaded package. The
 * fixture generates a key, builds a valid feed with it and keeps the feed's body apart from its
 * signature block, so that a test can edit the body and sign it again. That separates two kinds of
 * refusal: a signature that does not match, and signed contents that break the expected form.
 */
#include "Sollerin/maintenance/MacRelease.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "platform/security/Signing.h"
#include "tests/support/main/Testing.h"

#include <unistd.h>

using namespace sollerin;

namespace {

// The members depend on one another in the order of their declaration: the channel needs the key,
// the document needs the channel and the release, and the body is cut from the document.
struct Feed : testing::Test {
    // Puts a fresh signature and length behind an edited body, in the same layout as the real
    // block. A refusal then comes from the contents and not from the signature.
    QByteArray signedAgain(const QByteArray& changedBody) const
    {
        return changedBody + "<!-- update-signatures:\nedSignature: " + key.sign(changedBody).toBase64() +
               "\nlength: " + QByteArray::number(changedBody.size()) + "\n-->\n";
    }

    const SigningKey key = SigningKey::generate();
    const ReleaseChannel channel{"https://example.test/feed.xml", "https://example.test",
                                 "https://example.test/releases", key.publicKey()};
    // The package signature is 64 filler bytes. Parsing accepts them, since the package itself is
    // only checked by verify.
    const MacRelease release{812, "1.4.12", 1000, QByteArray(64, 's'), "ABCDE12345"};
    const QByteArray document = release.signedFeed(channel, "Today", "Notes", key);
    const QByteArray body = document.left(document.indexOf("<!--"));
};

} // namespace

TEST_F(Feed, GivesItsReleaseToTheSameTeamOrToNone)
{
    EXPECT_EQ(MacRelease::parse(document, channel, "ABCDE12345").value(), release);
    // Without a team of its own, the caller gets the release whichever team it names.
    EXPECT_EQ(MacRelease::parse(signedAgain(body), channel, std::nullopt).value(), release);
    EXPECT_EQ(MacRelease::parse(document, channel, "OTHERTEAM1").error(), UpdateReason::incompatible);
    // A feed without an item is valid and offers nothing, so the team makes no difference.
    const QByteArray empty = body.left(body.indexOf("<item>")) + "</channel>\n</rss>\n";
    EXPECT_EQ(MacRelease::parse(signedAgain(empty), channel, "OTHERTEAM1").value(), std::nullopt);
}

TEST_F(Feed, AnyDeviationIsUnverifiedEvenWhenSigned)
{
    // Some edits stay consistent throughout the feed and fail on form or range alone, such as the
    // builds 73 and 10000000. Others make two places disagree, such as the title's version or the
    // build in the file name. The size 4294967297 is 2^32 + 1 and would pass for 1 if cut to 32
    // bits. The byte 0xff never occurs in valid UTF-8.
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
    // The caller's team differs from the feed's on purpose. An edit that slipped through would be
    // reported as incompatible, so unverified proves that the form is judged before the team.
    for (const auto& [from, to] : edits)
        EXPECT_EQ(MacRelease::parse(signedAgain(QByteArray(body).replace(from, to)), channel, "OTHERTEAM1").error(),
                  UpdateReason::unverified)
            << to.left(20).toStdString();
    // These keep the original signature block or lose it. The leading zero leaves the length's
    // value unchanged and is still refused, as is a single byte after the block.
    for (const QByteArray& damaged : {QByteArray(document).replace("Notes", "Motes"),
                                      QByteArray(document).replace("length: ", "length: 0"), document + '\n', body})
        EXPECT_FALSE(MacRelease::parse(damaged, channel, std::nullopt));
}

TEST(UpdateSchedule, ChecksOnceADayOrWhenTheClockWentBack)
{
    // A day is 86,400 seconds, and one second less is too early. A last check that lies in the
    // future counts as due, or a clock set back could hold off checks for long. The fifth member
    // makes a check due after one second, and with the third false nothing is due.
    EXPECT_FALSE(MacUpdates::due({1000, 1000 + 86'399, true, true}));
    EXPECT_TRUE(MacUpdates::due({1000, 1000 + 86'400, true}));
    EXPECT_TRUE(MacUpdates::due({1000, 999, true}));
    EXPECT_TRUE(MacUpdates::due({1000, 1001, true, true, true}));
    EXPECT_FALSE(MacUpdates::due({0, 1001, false}));
}

TEST_F(Feed, APackageCountsOnlyAsAPrivateFileOfItsExactSizeAndSignature)
{
    const QTemporaryDir folder;
    const QByteArray contents(1000, 'p');
    const MacRelease signedRelease{812, "1.4.12", 1000, key.sign(contents), "ABCDE12345"};
    // Sets the permissions explicitly, because the process's umask would otherwise decide them.
    const auto place = [&](const QString& name, const QByteArray& bytes, QFile::Permissions permissions) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.setPermissions(permissions);
        return path;
    };
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    const QString good = place("good.dmg", contents, owner);
    QDir(folder.path()).mkdir("real");
    const QString inner = place("real/inner.dmg", contents, owner);
    QFile::link(folder.filePath("real"), folder.filePath("linked"));
    QFile::link(good, folder.filePath("link.dmg"));
    // The second name raises the file's link count to two, while its contents and permissions stay
    // right.
    const QString twice = place("twice.dmg", contents, owner);
    ::link(QFile::encodeName(twice), QFile::encodeName(folder.filePath("twice-again.dmg")));

    EXPECT_TRUE(signedRelease.verify(good, key.publicKey()));
    // The same file is refused below when reached through the linked folder, so this shows that
    // only the path makes the difference.
    EXPECT_TRUE(signedRelease.verify(inner, key.publicKey()));
    // Each entry departs from the accepted file in one respect. The other contents have the right
    // size, so only the signature can tell them apart.
    const std::pair<QString, const char*> refused[] = {
        {folder.filePath("link.dmg"), "a symbolic link"},
        {folder.filePath("linked/inner.dmg"), "under a linked folder"},
        {twice, "with a second hard link"},
        {place("shared.dmg", contents, owner | QFile::ReadGroup | QFile::ReadOther), "readable by others"},
        {place("longer.dmg", contents + 'p', owner), "one byte longer"},
        {place("other.dmg", QByteArray(1000, 'q'), owner), "other contents"},
    };
    for (const auto& [path, what] : refused)
        EXPECT_FALSE(signedRelease.verify(path, key.publicKey())) << what;
    EXPECT_FALSE(signedRelease.verify(good, SigningKey::generate().publicKey()));
}
