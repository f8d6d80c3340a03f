/*
 * Checks which errand a command line leads to, once for a full build and once for a practice
 * build. Each line is split into arguments and paired with two bundles in a temporary folder, and
 * errandFor must give the expected errand for both.
 */
#include "Sollerin/shell/entry/CommandLine.h"
#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(CommandLine, EachBuildTakesItsOwnOptions)
{
    using enum Errand;
    // The two errands are what the full and the practice build make of the same line. An unknown
    // option, for example, opens the launcher in the full build but is a usage error in the
    // practice one.
    struct Case {
        QString line;
        Errand full;
        Errand practice;
    };
    // Many rows come in pairs that mark a limit. With a turn limit of 10 the full build opens the
    // launcher, while 11 and 01 are usage errors, as is a code with a lowercase letter.
    const Case cases[] = {
        {"", launcher, room},
        {"--unknown", launcher, usageError},
        {"--check-devices", checkDevices, checkDevices},
        {"--check-devices x", launcher, usageError},
        {"--background", usageError, room},
        {"--personal-presentation x", usageError, usageError},
        {"--personal-chat", room, room},
        {"--check-panel-ui", room, room},
        {"--check-room-ui x", usageError, usageError},
        {"--voice-routing-status", voiceRoutingStatus, usageError},
        {"--voice-routing", launcher, usageError},
        {"--render-zudiva x", launcher, usageError},
        {"--render-reply x", usageError, usageError},
        {"--check-speech-timing", usageError, checkSpeechTiming},
        {"--check-speech-timing x", launcher, usageError},
        {"--check-local-voices x", usageError, usageError},
        {"--check --readiness", usageError, usageError},
        {"--join", usageError, usageError},
        {"--prepare", chromeNotSelected, usageError},
        {"--prepare --chrome-fallback", launcher, usageError},
        {"--native-meeting 0123456789AB", launcher, usageError},
        {"--native-listen", usageError, usageError},
        {"--codex-voice 0123456789AB", launcher, usageError},
        {"--codex-voice 0123456789aB", usageError, usageError},
        {"--codex-voice 0123456789AB --present-sound", launcher, usageError},
        {"--codex-voice 0123456789AB --sdk-test --turn-limit 10", launcher, usageError},
        {"--codex-voice 0123456789AB --sdk-test --turn-limit 11", usageError, usageError},
        {"--codex-voice 0123456789AB --sdk-test --turn-limit 01", usageError, usageError},
        {"--codex-voice 0123456789AB --sdk-test", launcher, usageError},
        {"--native-listen 0123456789AB", launcher, usageError},
        {"--check-devices --check", usageError, usageError},
        {"--check-profile-boundaries x", launcher, usageError},
        {"--readiness=1", launcher, usageError},
        {"--check-rehearsal-ui", launcher, usageError},
        {"--check-conversation-ui x", usageError, usageError},
        {"--prepare --join", usageError, usageError},
        {"--meeting-status", meetingStatus, meetingStatus},
        {"--check-presentation-screen", usageError, checkPresentationScreen},
    };

    const QTemporaryDir folder;
    // Only the practice bundle gets a property list. Full.app is never written, so a bundle
    // without the flag must count as the full build.
    writeTestFile(folder.filePath("Practice.app/Contents/Info.plist"), writePropertyList({{"SLPracticeOnly", true}}));
    for (const auto& [line, full, practice] : cases) {
        // Skipping empty parts turns the empty line into no arguments at all, not into one empty
        // argument.
        const QStringList arguments = line.split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(errandFor(LaunchSettings(arguments, Bundle(folder.filePath("Full.app")))), full)
            << line.toStdString();
        EXPECT_EQ(errandFor(LaunchSettings(arguments, Bundle(folder.filePath("Practice.app")))), practice)
            << line.toStdString();
    }
}
