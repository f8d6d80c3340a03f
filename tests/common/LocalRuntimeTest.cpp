/*
 * Checks what the app accepts from outside before it uses it: bundle version fields, the output of
 * helper programs and a typed room number. The helper tests build a temporary bundle folder, point
 * the process-wide launch settings at it and write small scripts to the paths those settings name.
 * The settings must therefore be fixed before any path is read from them, and each test that needs
 * them fixes its own. Whatever is malformed, late or incomplete yields one plain refusal value,
 * not a partial result.
 */
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/common/EditionInfo.h"
#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(EditionInfo, MalformedValuesNeverReachTheUser)
{
    // A build is a string of at most seven digits that does not begin with zero. The trailing
    // newline and the JSON number 12 are refused too, and a refusal reads as 0.
    for (const Json& build : {Json("0"), Json("0123"), Json("12345678"), Json("12a"), Json("1\n"), Json(12)})
        EXPECT_EQ(EditionInfo(Json{{"CFBundleVersion", build}}).build, 0) << build;
    // Four parts, an empty last part, a letter and a part of five digits are each refused as a
    // whole; nothing is trimmed to make them fit.
    for (const char* version : {"1.2.3.4", "1.", "v1", "12345"})
        EXPECT_EQ(EditionInfo(Json{{"CFBundleShortVersionString", version}}).version, "") << version;
    const EditionInfo sound({{"CFBundleVersion", "9999999"}, {"CFBundleShortVersionString", "2024.10.1"}});
    EXPECT_EQ(sound.build, 9'999'999);
    EXPECT_EQ(sound.version, "2024.10.1");
}

TEST(MeetingBridge, OnlyTheOfflineKitPassesTheProbe)
{
    const QTemporaryDir folder;
    fixLaunchSettings(LaunchSettings({}, Bundle(folder.path())));
    // The folder is still empty, so there is no helper to run, which is told apart from one that
    // runs but gives a wrong answer.
    EXPECT_EQ(probeSDK(), "absent");
    EXPECT_EQ(helper("/bin/true", {}).environment.size(), 3U);

    // Writes a helper that prints a report and then runs the given shell command, so the report
    // and the way the program ends can be varied separately.
    const auto probe = [](const QByteArray& canJoin, const QByteArray& then, Seconds timeout = 60s) {
        writeTestScript(launchSettings().sdkHelper,
                        R"(echo '{"sdk":"7.2.6.90625","callback":true,"eventSource":"synthetic",)"
                        R"("mediaInterfaces":true,"canJoin":)" +
                            canJoin + "}'; " + then);
        return probeSDK(timeout);
    };
    // Only a literal false for canJoin passes. The number 0 is refused although it is falsy, and a
    // good report does not make up for a failing exit status.
    EXPECT_EQ(probe("false", "exit 0"), sdkVersion);
    EXPECT_EQ(probe("true", "exit 0"), "unavailable");
    EXPECT_EQ(probe("0", "exit 0"), "unavailable");
    EXPECT_EQ(probe("false", "exit 1"), "unavailable");
    // The shell ignores TERM, and so does the sleep that inherits this from it, so the probe has
    // to give up after 300 ms without relying on a polite end. The report was already printed by
    // then and still does not count.
    EXPECT_EQ(probe("false", "trap '' TERM; sleep 600", 300ms), "unavailable");
}

TEST(OfflineRehearsal, HandsOnOnlyACompleteResult)
{
    const QTemporaryDir folder;
    const QString bundle = folder.filePath("Sollerin.app");
    // The flag in the property list gives the settings a Node path, and helpers then get a fourth
    // environment variable. It has to be written before the settings read the bundle.
    writeTestFile(bundle + "/Contents/Info.plist", writePropertyList({{"SLEmbeddedRuntime", true}}));
    fixLaunchSettings(LaunchSettings({}, Bundle(bundle)));
    ASSERT_TRUE(launchSettings().nodePath);
    EXPECT_EQ(helper("/bin/true", {}).environment.size(), 4U);
    writeTestScript(launchSettings().sdkHelper,
                    R"(echo '{"sdk":"7.2.6.90625","callback":true,"eventSource":"synthetic",)"
                    R"("mediaInterfaces":true,"canJoin":false}')");
    writeTestScript(launchSettings().runtimeFile("transcription/recognizer"), "exit 0");
    // Empty files are enough, because the rehearsal script written below imports none of them.
    for (const char* file : {"desktop/zoom-packets.mjs", "desktop/offline-zoom.mjs", "synthesize.mjs",
                             "pairing/turns.mjs", "transcription/transcribe.mjs"})
        writeTestFile(launchSettings().runtimeFile(file), "");

    const QByteArray complete = R"({"offline":true,"scripted":true,"live":false,"recognized":2,"turns":2,)"
                                R"("verifiedResets":2,"frames":2,"pcmBytes":1,"muted":true,"handRaised":false})";
    const auto withMember = [&](const QByteArray& member) { return QByteArray(complete).replace(member, ""); };
    struct Case {
        QByteArray output;
        int status;
        bool accepted;
    };
    // The limit is 1024 bytes, padding included: trailing blanks up to 1024 are handed on
    // unchanged, and one more byte refuses the result. Counts must agree, so 3 recognized against
    // 2 turns fails, and so do zero audio bytes, a 0 in place of false, a missing member and an
    // array.
    const Case cases[] = {
        {complete, 0, true},
        {complete + QByteArray(1024 - complete.size(), ' '), 0, true},
        {complete + QByteArray(1025 - complete.size(), ' '), 0, false},
        {complete, 1, false},
        {QByteArray(complete).replace(R"("recognized":2)", R"("recognized":3)"), 0, false},
        {QByteArray(complete).replace(R"("pcmBytes":1)", R"("pcmBytes":0)"), 0, false},
        {QByteArray(complete).replace(R"("live":false)", R"("live":0)"), 0, false},
        {withMember(R"(,"handRaised":false)"), 0, false},
        {"[]", 0, false},
    };
    for (const auto& [output, status, accepted] : cases) {
        // Dumping the text as a JSON string gives a quoted literal that JavaScript reads back
        // exactly. Setting exitCode instead of calling exit lets Node finish writing the output
        // first.
        const QByteArray script = "process.stdout.write(" +
                                  QByteArray::fromStdString(Json(output.toStdString()).dump()) +
                                  "); process.exitCode = " + QByteArray::number(status) + ";";
        writeTestFile(launchSettings().rehearsal, script);
        EXPECT_EQ(runRehearsal(), accepted ? std::optional(output) : std::nullopt) << output.toStdString();
    }
}

TEST(RoomNumber, TakesNineToElevenPlainDigits)
{
    // Spaces and hyphens are dropped before counting. Eight and twelve digits fall outside the
    // range, and a trailing query or full-width digits are refused, not stripped or converted.
    EXPECT_EQ(roomNumber("123 4567-8901"), "12345678901");
    for (const char* text : {"12345678", "123456789012", "123456789?pwd=x", "１２３４５６７８９"})
        EXPECT_FALSE(roomNumber(text)) << text;
}
