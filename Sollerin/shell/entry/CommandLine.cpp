/*
 * Turns parsed launch settings into one errand through a fixed series of tests. The device check
 * comes first, then the refusals, then the table of headless options, and what is left goes to the
 * room or the launcher. The lists above the tests are separate, so a new option may need an entry
 * in several: one to be accepted in a practice build, one to be refused in company and one to get
 * its errand.
 */
#include "Sollerin/shell/entry/CommandLine.h"

#include "Sollerin/common/LaunchSettings.h"

#include <algorithm>

namespace sollerin {
namespace {

// A practice build accepts these as its single argument. Only --practice-room and --personal-chat
// have no row in headlessOptions; they lead to the room. An option with a row but no entry here,
// such as --voice-test-prompt, is not accepted on the strength of its row alone.
const QStringList practiceOptions = {"--check-profile-boundaries",
                                     "--check",
                                     "--readiness",
                                     "--check-local-voices",
                                     "--check-speech-timing",
                                     "--check-presentation-screen",
                                     "--engine-check",
                                     "--call-check",
                                     "--rehearse",
                                     "--rehearsal-frames",
                                     "--native-avatar",
                                     "--zudiva-frames",
                                     "--render-zudiva",
                                     "--render-reply",
                                     "--practice-room",
                                     "--personal-chat",
                                     "--meeting-status",
                                     "--listen-status"};

// Options that mean something only as the whole command line, and are refused beside anything else.
const QStringList soleOptions = QStringList{"--personal-chat",
                                            "--practice-room",
                                            "--render-reply",
                                            "--check-conversation-ui",
                                            "--check-listen-ui",
                                            "--check-listen-status-ui",
                                            "--check-excerpt-ui",
                                            "--check-recording-ui",
                                            "--check-meeting-ui",
                                            "--check-long-sdk-ui",
                                            "--check-sdk-ui",
                                            "--check-live-ui",
                                            "--meeting-status",
                                            "--listen-status",
                                            "--rehearsal-frames",
                                            "--native-avatar",
                                            "--zudiva-frames",
                                            "--rehearse",
                                            "--engine-check",
                                            "--call-check",
                                            "--check-presentation-screen",
                                            "--check-local-voices",
                                            "--check",
                                            "--readiness",
                                            "--check-ui",
                                            "--check-rehearsal-ui"};

// With practiceBuildOnly set, the full build answers the option with a usage error:
// --check-speech-timing gets its errand only when practiceOnly is true.
struct HeadlessOption {
    const char* option;
    Errand errand;
    bool practiceBuildOnly = false;
};

// Some options share an errand, such as the three that lead to frames, so the errand alone does
// not tell which one was given.
constexpr HeadlessOption headlessOptions[] = {
    {"--voice-routing-status", Errand::voiceRoutingStatus},
    {"--voice-test-prompt", Errand::voiceTestPrompt},
    {"--render-zudiva", Errand::renderZudiva},
    {"--render-reply", Errand::renderReply},
    {"--check-profile-boundaries", Errand::checkProfileBoundaries},
    {"--meeting-status", Errand::meetingStatus},
    {"--listen-status", Errand::meetingStatus},
    {"--rehearsal-frames", Errand::frames},
    {"--native-avatar", Errand::frames},
    {"--zudiva-frames", Errand::frames},
    {"--rehearse", Errand::rehearse},
    {"--engine-check", Errand::bridgeCommand},
    {"--call-check", Errand::bridgeCommand},
    {"--check-presentation-screen", Errand::checkPresentationScreen, true},
    {"--check-speech-timing", Errand::checkSpeechTiming, true},
    {"--check-local-voices", Errand::checkLocalVoices, true},
    {"--readiness", Errand::readiness},
    {"--check", Errand::check},
};

bool fitsPracticeBuild(const LaunchSettings& settings)
{
    // The flags accept a command line of more than one argument; without them, a practice build
    // takes none or a single listed one.
    return settings.args.isEmpty() || settings.checkingRoom || settings.personalPresentation ||
           settings.backgroundLaunch || (settings.args.size() == 1 && practiceOptions.contains(settings.args.first()));
}

bool crowdsSoleOption(const QStringList& args)
{
    // The position does not matter, and a repeat counts as company: "--check" passes, while
    // "--check x", "x --check" and "--check --check" are refused.
    return args.size() > 1 && std::ranges::any_of(args, [](const QString& argument) {
               return soleOptions.contains(argument) || LaunchSettings::roomChecks.contains(argument) ||
                      LaunchSettings::voiceSetupFlags.contains(argument);
           });
}

// An option that is present without the exact form in which it is accepted.
bool hasMalformedOption(const LaunchSettings& settings)
{
    const QStringList& args = settings.args;
    // The size is tested first, so args[0] and args[1] are read only when both exist.
    const bool plainVoiceSession = args.size() == 2 && args[0] == "--codex-voice" && isSessionCode(args[1]);
    // Each pair holds an option and whether the settings took it in an accepted form. An option
    // that is absent passes whatever its flag says, so only a present option with a false flag is
    // refused. With --codex-voice, any one of three forms is enough.
    const std::pair<const char*, bool> forms[] = {
        {"--background", settings.backgroundLaunch},
        {"--personal-presentation", settings.personalPresentation},
        {"--native-listen", settings.nativeListen},
        {"--native-meeting", settings.nativeMeeting},
        {"--turn-limit", settings.sdkConversation && settings.explicitPracticeLimit},
        {"--sdk-test", settings.sdkConversation},
        {"--present-sound", settings.presentingSound},
        {"--codex-voice", settings.presentingSound || settings.sdkConversation || plainVoiceSession},
        // Joining a meeting from the command line is not offered.
        {"--join", false},
    };
    return std::ranges::any_of(forms, [&](const auto& form) { return args.contains(form.first) && !form.second; });
}

} // namespace

Errand errandFor(const LaunchSettings& settings)
{
    // Stands before the refusals because --check-devices is not in practiceOptions, and the
    // practice test below could turn it away.
    if (settings.isExactly("--check-devices"))
        return Errand::checkDevices;
    // These tests precede the table and the --prepare test, so a command line that breaks a rule
    // ends as a usage error even if a later test would match it.
    if ((settings.practiceOnly && !fitsPracticeBuild(settings)) || crowdsSoleOption(settings.args) ||
        hasMalformedOption(settings))
        return Errand::usageError;

    for (const HeadlessOption& headless : headlessOptions) {
        if (settings.isExactly(headless.option))
            return headless.practiceBuildOnly && !settings.practiceOnly ? Errand::usageError : headless.errand;
    }
    // Looks for --prepare anywhere among the arguments, unlike the exact matches of the table.
    if (settings.args.contains("--prepare") && !settings.args.contains("--chrome-fallback"))
        return Errand::chromeNotSelected;

    // practiceOnly alone is enough, so a practice build never gets the launcher. In the full
    // build, an empty command line reaches it unless checkingRoom is set.
    const bool wantsRoom = settings.practiceOnly || settings.checkingRoom || settings.isExactly("--personal-chat") ||
                           settings.isExactly("--practice-room");
    return wantsRoom ? Errand::room : Errand::launcher;
}

} // namespace sollerin
