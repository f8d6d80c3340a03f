/*
 * Covers digests, signatures and the seal that ties a bundle's files to a signing key. The fixture
 * builds a small bundle with an inner one and seals it with a fresh key; the tests then ask
 * sealedIdentity() about the bundle, a path inside it or a running process. A valid seal gives an
 * identifier and the team derived from the key, and a change to the files leaves the answer empty.
 */
#include "platform/security/Seal.h"

#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/PrivateFiles.h"
#include "platform/security/Digest.h"
#include "platform/security/Signing.h"
#include "tests/support/main/Testing.h"

#include <QTemporaryDir>

#include <fcntl.h>

namespace sollerin {
namespace {

TEST(Digest, NoticesAChangeThatKeepsTheSize)
{
    const QTemporaryDir folder;
    writeTestFile(folder.filePath("file"), "abc");
    EXPECT_EQ(sha256OfFile(folder.filePath("file"))->toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    writeTestFile(folder.filePath("file"), "abd");
    EXPECT_EQ(sha256OfFile(folder.filePath("file")), sha256("abd"));
    EXPECT_EQ(sha256OfFile(folder.path()), std::nullopt);
}

TEST(Signing, VerifiesThePublishedVectorAndFiles)
{
    const auto publicKey = QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const auto signature = QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                               "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    EXPECT_TRUE(verifySignature(publicKey, "r", signature));
    EXPECT_FALSE(verifySignature(publicKey, "s", signature));

    // Going through PEM shows that a key read back from text can still sign.
    const auto key = SigningKey::fromPem(SigningKey::generate().pem());
    ASSERT_TRUE(key);
    const QTemporaryDir folder;
    writeTestFile(folder.filePath("package"), "contents");
    const FileDescriptor file(open(qPrintable(folder.filePath("package")), O_RDONLY));
    EXPECT_TRUE(verifyFileSignature(key->publicKey(), file.get(), key->sign("contents")));
    EXPECT_FALSE(verifyFileSignature(publicKey, file.get(), key->sign("contents")));
}

class SealTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Main is the bundle's executable and takes the bundle's own identifier, while Link is a
        // second program and gets its identifier from the table.
        writeTestFile(app + "/Contents/Info.plist",
                      writePropertyList({{"CFBundleIdentifier", "test.app"},
                                         {"CFBundleExecutable", "Main"},
                                         {"SLProgramIdentifiers", {{"Link", "test.link"}}}}));
        writeTestFile(app + "/Contents/MacOS/Main", "main");
        QFile::copy("/bin/sleep", app + "/Contents/MacOS/Link");
        writeTestFile(app + "/Contents/Resources/script.mjs", "script");
        writeTestFile(extension + "/Contents/Info.plist", writePropertyList({{"CFBundleIdentifier", "test.camera"}}));
        ASSERT_TRUE(sealBundle(app, key));
    }

    // The paths are built from folder, and team from key, so the members must stay in this order.
    const QTemporaryDir folder;
    const QString app = folder.filePath("Test.app");
    const QString extension = app + "/Contents/Library/camera.systemextension";
    const SigningKey key = SigningKey::generate();
    const QString team = teamOfPublicKey(key.publicKey());
};

TEST_F(SealTest, NamesTheBundleItsProgramsAndItsInnerBundles)
{
    EXPECT_TRUE(isTeamIdentifier(team));
    EXPECT_EQ(sealedIdentity(app), (CodeIdentity{"test.app", team}));
    EXPECT_EQ(sealedIdentity(app + "/Contents/MacOS/Main"), (CodeIdentity{"test.app", team}));
    EXPECT_EQ(sealedIdentity(extension), (CodeIdentity{"test.camera", team}));
    // The script is covered by the seal but is no program, so it has no identity of its own.
    EXPECT_EQ(sealedIdentity(app + "/Contents/Resources/script.mjs"), std::nullopt);
    EXPECT_EQ(textAt(Bundle(app).info(), "SLDeviceTeamIdentifier"), team);
    EXPECT_EQ(textAt(Bundle(extension).info(), "SLSigningTeam"), team);

    const auto link = ChildProcess::launch({.executable = app + "/Contents/MacOS/Link", .arguments = {"600"}});
    const auto process = ProcessReading::of(link->pid());
    EXPECT_EQ(sealedIdentity(*process), (CodeIdentity{"test.link", team}));

    // The old program keeps running from the removed file. Sealing again succeeds for the new
    // content, yet the process must not take the new Link's identity.
    QFile::remove(app + "/Contents/MacOS/Link");
    writeTestFile(app + "/Contents/MacOS/Link", "a newer link");
    EXPECT_EQ(sealBundle(app, key)->team, team);
    EXPECT_EQ(sealedIdentity(*process), std::nullopt) << "the old program still runs";
}

TEST_F(SealTest, OneChangedByteAnywhereBreaksIt)
{
    for (const auto& path :
         {app + "/Contents/Seal", app + "/Contents/Resources/script.mjs", extension + "/Contents/Seal"}) {
        const auto original = *readFile(path, 1 << 20);
        // Every seventh byte is tried, counting back from the last, so short files are tested too:
        // the six bytes of "script" give index 5 alone. Flipping one bit keeps the size, which
        // leaves only the content to notice.
        for (qsizetype index = original.size() - 1; index >= 0; index -= 7) {
            auto changed = original;
            changed[index] ^= 0x20;
            writeTestFile(path, changed);
            ASSERT_EQ(sealedIdentity(app), std::nullopt) << path.toStdString() << " at " << index;
        }
        // The file is restored and checked, or the next path's checks would pass because of this
        // one.
        writeTestFile(path, original);
        EXPECT_TRUE(sealedIdentity(app));
    }
}

TEST_F(SealTest, AnAddedARemovedAndALinkedFileBreakIt)
{
    const auto script = app + "/Contents/Resources/script.mjs";
    // The file is empty and hidden, so only its presence can give it away.
    writeTestFile(app + "/Contents/.extra", "");
    EXPECT_EQ(sealedIdentity(app), std::nullopt);
    QFile::remove(app + "/Contents/.extra");
    QFile::rename(script, folder.filePath("outside"));
    EXPECT_EQ(sealedIdentity(app), std::nullopt);
    // The link leads to the very same bytes, so what is refused is the link itself. Sealing
    // refuses it as well.
    QFile::link(folder.filePath("outside"), script);
    EXPECT_EQ(sealedIdentity(app), std::nullopt);
    EXPECT_FALSE(sealBundle(app, key));
}

} // namespace
} // namespace sollerin
