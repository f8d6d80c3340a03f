/*
 * Runs the installed program once per option and compares its exit status and raw output with what
 * is expected. Each test first installs a variant, since run() starts the program out of that
 * bundle, and then goes through its commands or through damage done to the installed files.
 * Reports come back as JSON, pictures as PNG, and frames or sound as plain bytes that are judged
 * by their length.
 */
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "tests/support/InstalledApp.h"

using namespace sollerin;

namespace {

constexpr qsizetype frameBytes = 640 * 360 * 4;

// No display is given: a one-shot command must not need one.
RunResult run(const QString& option, const QByteArray& input = {})
{
    Command command =
        Command{Bundle(InstalledApp::bundlePath()).program("Sollerin"), {option}, {{"HOME", folders::home()}}}
            .grantDesktop();
    // The presentation screen check alone keeps DISPLAY; another option that opens a screen would
    // have to be named here too.
    if (option != "--check-presentation-screen")
        command.environment.erase("DISPLAY");
    // The output limit is 67,108,864 bytes, which leaves room for the longest frame run, 40 frames
    // of 921,600 bytes or 36,864,000 in all. A run that yields no result becomes -1, which matches
    // none of the statuses expected below.
    return runBounded(command, {.timeout = 300s, .maxOutputBytes = 64 << 20, .input = input}).value_or(RunResult{-1});
}

Json report(const QString& option)
{
    // The exit status is dropped. Output that is no JSON object leaves a null Json, whose size is
    // 0, so the key counts in the tests fail on it.
    return parseJsonObject(run(option).output).value_or(Json());
}

void expectPictures(const QStringList& options)
{
    for (const QString& option : options) {
        const RunResult result = run(option);
        EXPECT_EQ(result.status, 0) << option.toStdString();
        EXPECT_FALSE(QImage::fromData(result.output, "PNG").isNull()) << option.toStdString();
        // mid(2) cuts the dashes, so --check-ui is written to screenshots/check-ui.png. The
        // expectations above do not return, so the bytes are stored even when they are no picture.
        writeTestFile(buildPath("screenshots/" + option.mid(2) + ".png"), result.output);
    }
}

// Both variants run this, so it may only name options that answer alike in either. The caller has
// to install one first.
void expectSharedCommandsToWork()
{
    EXPECT_EQ(run("--check").output,
              "Native preview verified (metal and CPU). SDK 7.2.6.90625. Chrome requires explicit selection.\n");
    EXPECT_EQ(run("--check-devices").output,
              R"({"installedSignedApp":true,"syntheticCheck":true,"systemDevicesPublished":false})"
              "\n");
    for (const char* option : {"--check-profile-boundaries", "--engine-check", "--call-check", "--check-room-slide",
                               "--check-room-controls"})
        EXPECT_EQ(run(option).status, 0) << option;
    for (const char* option : {"--meeting-status", "--listen-status"})
        EXPECT_EQ(boolAt(report(option), "ready"), false) << option;
    // The length must match to the byte: two frames are 1,843,200 bytes, so a cut frame or a stray
    // line of text fails.
    for (const auto& [option, frames] :
         {std::pair{"--rehearsal-frames", 2}, {"--zudiva-frames", 2}, {"--native-avatar", 40}})
        EXPECT_EQ(run(option).output.size(), frames * frameBytes) << option;
    // The text to speak goes in as the command's input; without it the same option must end with
    // status 7.
    for (const char* option : {"--render-reply", "--render-zudiva"}) {
        EXPECT_GT(run(option, "Good morning, everyone.").output.size(), 48'000) << option;
        EXPECT_EQ(run(option).status, 7) << option;
    }
    EXPECT_EQ(integerAt(report("--rehearse"), "turns"), 2);
    EXPECT_EQ(run("--join").status, 64);
    expectPictures({"--check-panel-ui", "--check-updates-ui", "--check-remove-ui", "--check-stage-prompt-ui",
                    "--check-access-ui", "--check-handover-ui", "--check-personal-ui", "--check-room-ui"});
}

void expectNothingStored()
{
    EXPECT_FALSE(QFile::exists(folders::configuration() + "/sollerin/defaults.json"));
}

} // namespace

TEST(Commands, WorkInTheFullVariant)
{
    InstalledApp::install(true);
    expectSharedCommandsToWork();

    const Json readiness = report("--readiness");
    // The exact count makes a key that is added to or dropped from the report fail here, even one
    // that is not looked up below.
    EXPECT_EQ(readiness.size(), 27U);
    for (const char* key : {"localPreview", "localSDKVoiceTest", "offlineRehearsalInstalled", "codexVoiceBundled",
                            "physicalOutputAvailable"})
        EXPECT_EQ(boolAt(readiness, key), true) << key;
    EXPECT_EQ(boolAt(readiness, "nativeZoomJoin"), false);
    EXPECT_EQ(boolAt(report("--voice-routing-status"), "audioStarted"), false);
    EXPECT_TRUE(run("--voice-test-prompt").output.endsWith("stay silent.\n"));
    EXPECT_EQ(run("--check-rehearsal-ui").output, "Offline button passed. Two replies and two resets.\n");
    expectPictures({"--check-ui", "--check-voice-routing-ui", "--check-live-ui", "--check-sdk-ui",
                    "--check-long-sdk-ui", "--check-meeting-ui", "--check-listen-status-ui", "--check-recording-ui",
                    "--check-conversation-ui", "--check-listen-ui", "--check-excerpt-ui"});
    expectNothingStored();
}

TEST(Commands, WorkInThePracticeVariant)
{
    InstalledApp::install();
    expectSharedCommandsToWork();

    const Json readiness = report("--readiness");
    EXPECT_EQ(readiness.size(), 33U);
    for (const char* key : {"localPreview", "localLive2D", "localCharacterStudio", "personalChatBridge"})
        EXPECT_EQ(boolAt(readiness, key), true) << key;
    EXPECT_EQ(textListAt(readiness, "installedHosts"), (QStringList{"Divu", "Zudiva"}));
    for (const char* option : {"--check-local-voices", "--check-speech-timing", "--check-presentation-screen"})
        EXPECT_EQ(run(option).status, 0) << option;
    expectNothingStored();
}

TEST(Commands, NoticeWhatIsBroken)
{
    // The damage adds up within one installation, so the order counts: the bridge is tried while
    // the catalog is still whole, because a broken catalog makes --check end with 3 as well.
    InstalledApp::install(true);
    const Bundle app(InstalledApp::bundlePath());

    const QString recognizer = app.resource("LocalRuntime/transcription/recognizer");
    writeTestScript(recognizer, "exit 1");
    EXPECT_EQ(run("--rehearse").status, 6);
    EXPECT_EQ(run("--check-rehearsal-ui").status, 6);
    EXPECT_EQ(boolAt(report("--check-devices"), "installedSignedApp"), false);
    QFile::remove(recognizer);
    EXPECT_EQ(boolAt(report("--readiness"), "offlineRehearsalInstalled"), false);

    writeTestScript(app.program("SollerinZoomBridge"), "echo {}");
    EXPECT_EQ(run("--check").status, 3);
    EXPECT_EQ(run("--engine-check").status, 6);
    // A bridge that is present but answers with an empty object fails --check, while no bridge at
    // all passes it. The SDK picture still ends with 6.
    QFile::remove(app.program("SollerinZoomBridge"));
    EXPECT_EQ(textAt(report("--readiness"), "zoomSDK"), "absent");
    EXPECT_EQ(run("--check").status, 0);
    EXPECT_EQ(run("--check-sdk-ui").status, 6);

    // A lone brace is unfinished JSON. As --check ended with 0 just before, its 3 now comes from
    // the catalog.
    writeTestFile(app.resource("avatars/catalog.json"), "{");
    EXPECT_EQ(boolAt(report("--readiness"), "localPreview"), false);
    EXPECT_EQ(run("--check").status, 3);
    EXPECT_EQ(run("--check-ui").status, 5);
    EXPECT_EQ(run("--zudiva-frames").status, 64);
}
