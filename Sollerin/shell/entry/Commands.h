#pragma once

// The one-shot commands. Each writes its result to standard output and answers the exit status.
namespace sollerin {

int reportReadiness();
int checkInstallation();
int checkDevices();
int reportVoiceRouting();
int printVoiceTestPrompt();
int reportMeetingStatus();
int renderFrames();
int rehearse();
int passToBridge();
int checkProfileBoundaries();
int checkLocalVoices();
int checkSpeechTiming();
int checkPresentationScreen();

} // namespace sollerin
