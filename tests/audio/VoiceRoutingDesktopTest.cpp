/*
 * Checks the voice routing report against the desktop's real devices, then replaces the programs
 * behind it with small scripts to see bad answers refused. The device reading comes from a probe's
 * output and the helper's state from a release folder whose manifest is pinned by its digest. The
 * last test presses the buttons of the setup page.
 */
#include "Sollerin/audio/routing/VoiceRoutingReport.h"
#include "Sollerin/audio/routing/VoiceSetup.h"
#include "platform/security/Digest.h"
#include "runtime/voice_host/Release.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"

namespace sollerin {
namespace {

using State = CodexVoiceCheck::State;

TEST(VoiceRouting, ReportsTheRealDevicesInItsFixedOrder)
{
    EXPECT_TRUE(VoiceDevices::selfTest() && CodexVoiceCheck::selfTest());
    EXPECT_EQ(
        toBytes(VoiceRoutingReport::inspect().toJson()),
        R"({"devices":{"inputReady":true,"outputReady":true,"separateDefaults":true,"inputIdle":true,"outputIdle":true,)"
        R"("distinct":true,"sampleRate":48000},"condition":"available","codex":{"state":"enumerated",)"
        R"("microphoneChannels":[1,2],"liveSession":false,"canAttachDesktopChat":false,"commit":")" +
            QByteArray(voice_host::buildCommit) +
            R"("},"chatInput":"BlackHole 16ch","chatOutput":"BlackHole 2ch","chatRouteVerified":false,)"
            R"("canSelectChatDevices":false,"audioStarted":false,"meetingConnected":false})");

    // A recorder on one device makes the pair busy. It starts only after the report above, which
    // expects both to be idle.
    const Recorder listener("BlackHole2ch_UID");
    EXPECT_EQ(VoiceDevices::inspect()->condition(), VoiceDevices::Condition::busyOrUnknown);
}

TEST(VoiceRouting, AProbeThatMisbehavesGivesNoReading)
{
    const QTemporaryDir folder;
    const auto reads = [&](const QByteArray& script) {
        writeTestScript(folder.filePath("probe"), script);
        return VoiceDevices::inspect(folder.filePath("probe")).has_value();
    };
    const QByteArray line = toBytes(VoiceDevices().toJson());
    // Pads the line with spaces to 1,023 bytes, which is still read; one byte more is refused.
    EXPECT_TRUE(reads("printf '%-1023s' '" + line + "'"));
    EXPECT_FALSE(reads("printf '%-1024s' '" + line + "'"));
    // A good line does not count when the probe exits with a failure. The next check puts numbers
    // where Booleans belong.
    EXPECT_FALSE(reads("echo '" + line + "'; exit 2"));
    EXPECT_FALSE(reads("echo '" + QByteArray(line).replace("false", "0") + "'"));
}

TEST(VoiceRouting, AHelperThatWasChangedOrMisbehavesFails)
{
    const QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const auto release = [&](const QByteArray& script, const std::string& key = "bin/codex-voice-host") {
        // The script is written before its digest is taken, and the manifest before its own, so
        // the release returned is consistent in itself.
        writeTestScript(root + "/bin/codex-voice-host", script);
        const QString digest = sha256OfFile(root + "/bin/codex-voice-host")->toHex();
        const QByteArray manifest = toBytes(Json{{"buildCommit", voice_host::buildCommit},
                                                 {"voiceTarget", voice_host::voiceTarget},
                                                 {"sha256", {{CodexVoiceCheck::prefix + key, digest}}}});
        writeTestFile(root + "/manifest.json", manifest);
        return CodexVoiceCheck::Release{root, sha256Hex(manifest), 1};
    };

    EXPECT_EQ(CodexVoiceCheck::inspect(release("exit 0")).state, State::probeFailed);
    // This script ignores the polite signal, so the check must end it by force to return before
    // the 600 seconds are over.
    EXPECT_EQ(CodexVoiceCheck::inspect(release("trap '' TERM; sleep 600")).state, State::probeFailed);
    // The key leads to the same file with the right digest, but a path with .. in it is refused.
    EXPECT_EQ(CodexVoiceCheck::inspect(release("exit 0", "bin/../bin/codex-voice-host")).state, State::integrityFailed);
    const auto pinned = release("exit 0");
    writeTestScript(root + "/bin/codex-voice-host", "exit 1");
    EXPECT_EQ(CodexVoiceCheck::inspect(pinned).state, State::integrityFailed);
    // Script and manifest now agree with each other again, but pinned still holds the digest of
    // the old manifest.
    release("exit 1");
    EXPECT_EQ(CodexVoiceCheck::inspect(pinned).state, State::integrityFailed);
}

TEST(VoiceRouting, ThePagesButtonsWork)
{
    bool closed = false;
    VoiceSetup page({.testing = true, .close = [&] { closed = true; }});
    EXPECT_TRUE(page.verifyButtons());
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace sollerin
