#pragma once

namespace sollerin {

struct LaunchSettings;

// What a command line asks the process to do.
enum class Errand {
    usageError,
    chromeNotSelected,

    checkDevices,
    voiceRoutingStatus,
    voiceTestPrompt,
    renderZudiva,
    renderReply,
    checkProfileBoundaries,
    meetingStatus,
    frames,
    rehearse,
    bridgeCommand,
    checkPresentationScreen,
    checkSpeechTiming,
    checkLocalVoices,
    readiness,
    check,

    room,
    launcher,
};

// The rules are uneven on purpose and their order decides: in the full build, for one, an unknown option opens the
// launcher.
Errand errandFor(const LaunchSettings& settings);

} // namespace sollerin
