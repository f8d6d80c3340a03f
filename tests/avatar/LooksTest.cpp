/*
 * Checks what may be stored, served and exported for a character: saved looks, the files of the
 * studio page and its glTF data. Most tests start from something that is accepted and spoil one
 * thing at a time, so a refusal points to a single rule. The last one runs a stage where the web
 * engine cannot start and expects it to fail by an event and stay failed.
 */
#include "Sollerin/avatar/CharacterStudio.h"
#include "Sollerin/avatar/RigFiles.h"
#include "platform/core/Text.h"
#include "tests/support/main/Testing.h"

#include <QFile>

namespace sollerin {
namespace {

// A small look that save() accepts; members are added to it or replace its parts.
Json look(const Json& members = Json::object())
{
    return merged(
        {{"version", 1}, {"recipe", {{"editor", "AvatarEditor"}, {"version", 1}}}, {"motion", Json::object()}},
        members);
}

TEST(SavedLooks, ARefusedLookChangesNothing)
{
    constexpr auto host = LocalHost::divu;
    for (int number = 0; number < 16; ++number)
        ASSERT_TRUE(AvatarStage::save(look({{"title", QString::number(number)}}), host));
    // The collection is full with sixteen looks, but a known title replaces its look instead of
    // adding one, and moves it to the front. The voice "gone" does not exist, so none is reported.
    ASSERT_TRUE(AvatarStage::save(look({{"title", "3"}, {"voice", "gone"}}), host));
    const auto collection = AvatarStage::collection(host);
    EXPECT_EQ(collection.size(), 16);
    EXPECT_EQ(collection[0], AvatarStage::profile(host).value());
    EXPECT_FALSE(AvatarStage::voice(host));

    for (const Json& refused : {look({{"title", "A seventeenth"}}), look({{"version", 2}}),
                                look({{"recipe", {{"editor", "Other"}, {"version", 1}}}}), look({{"motion", 1}}),
                                look({{"padding", QString(32'768, 'x')}})})
        EXPECT_FALSE(AvatarStage::save(refused, host));
    // The copy was taken before the refused saves, so a refused look that became the profile would
    // show here.
    EXPECT_EQ(collection[0], AvatarStage::profile(host).value());

    // Saving nothing clears the worn look but keeps the collection, and the voice falls back to
    // the host's own.
    EXPECT_TRUE(AvatarStage::save(std::nullopt, host));
    EXPECT_FALSE(AvatarStage::profile(host));
    EXPECT_EQ(AvatarStage::collection(host), collection);
    EXPECT_EQ(AvatarStage::voice(host), voiceOf(host));

    // These go to the other host, whose places this test has not filled, so the title itself is
    // the reason for the refusal.
    EXPECT_FALSE(AvatarStage::save(look({{"title", QString(41, 'x')}}), LocalHost::zudiva));
    EXPECT_FALSE(AvatarStage::save(look({{"title", "two\u2028lines"}}), LocalHost::zudiva));
}

TEST(RigFiles, ServesOnlyThePagesOwnFiles)
{
    const QTemporaryDir outside;
    // The folder studio-2 begins with the root's own name, so comparing paths as plain text would
    // wrongly let it in.
    for (const auto* file : {"secret.json", "studio/index.html", "studio/cues.js", "studio/assets/a.PNG",
                             "studio/assets/a.glb", "studio-2/b.json"})
        writeTestFile(outside.filePath(file), "bytes");
    // The link lies inside the served folder but leads out of it, so the path has to be resolved
    // before it is judged.
    QFile::link(outside.filePath("secret.json"), outside.filePath("studio/assets/link.json"));
    const RigFiles files(outside.filePath("studio"));

    EXPECT_EQ(files("GET", RigFiles::home())->type, "text/html");
    EXPECT_EQ(files("GET", QUrl("sollerin://studio/assets/a.PNG"))->bytes, "bytes");
    using enum WebPage::Refusal;
    EXPECT_EQ(files("POST", RigFiles::home()).error(), unsupportedURL);
    // A wrong host, scheme, place or file type is unsupported, even where the file exists. A path
    // that leaves the folder counts as missing. The %2F keeps its slashes from being read as part
    // of the address before the name is decoded.
    const std::pair<const char*, WebPage::Refusal> refused[] = {
        {"sollerin://other/index.html", unsupportedURL},
        {"https://studio/index.html", unsupportedURL},
        {"sollerin://studio/cues.js", unsupportedURL},
        {"sollerin://studio/assets/a.glb", unsupportedURL},
        {"sollerin://studio/assets/../../secret.json", fileDoesNotExist},
        {"sollerin://studio/assets/..%2F..%2Fstudio-2/b.json", fileDoesNotExist},
        {"sollerin://studio/assets/link.json", fileDoesNotExist},
        {"sollerin://studio/stage.js", fileDoesNotExist}};
    for (const auto& [url, refusal] : refused)
        EXPECT_EQ(files("GET", QUrl(url)).error(), refusal) << url;
}

TEST(CharacterStudio, ExportsOnlyBinaryGltf2WithinTheLimit)
{
    // The length is given because the header contains zero bytes, which would otherwise end the
    // text early.
    const QByteArray header("glTF\2\0\0\0", 8);
    const auto accepted = [](const QByteArray& bytes) {
        return CharacterStudio::exportedFile({{"data", encodeBase64(bytes)}}).has_value();
    };
    EXPECT_TRUE(accepted(header));
    EXPECT_FALSE(accepted(QByteArray("glTF\1\0\0\0", 8)));
    // One byte more than 20 MiB (20 × 1,048,576 = 20,971,520). The padding leaves the header
    // valid, so only the size is wrong.
    EXPECT_FALSE(accepted(header.leftJustified(20'971'521)));
    EXPECT_FALSE(CharacterStudio::exportedFile({{"data", "not Base64"}}));
}

// These tests have no display, which the engine refuses as it refuses root.
TEST(AvatarStage, FailsWhereTheEngineCannotRun)
{
    AvatarStage stage(LocalHost::divu);
    Json reported;
    // The handler is set after construction, so the failure has to be reported later, from the
    // event loop, to be heard.
    stage.onEvent = [&](const Json& event) { reported = event; };
    ASSERT_TRUE(waitUntil([&] { return !reported.is_null(); }));
    EXPECT_EQ(reported, (Json{{"event", "failure"}}));

    // Once failed, the stage passes on no save, and once disposed, a late ready changes nothing.
    stage.receive({{"event", "save"}});
    EXPECT_EQ(reported["event"], "failure");
    stage.dispose();
    stage.receive({{"event", "ready"}});
    EXPECT_FALSE(stage.ready());
}

} // namespace
} // namespace sollerin
