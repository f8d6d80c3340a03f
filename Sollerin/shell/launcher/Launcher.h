#pragma once

#include "Sollerin/shell/launcher/LauncherPreview.h"
#include "platform/core/ChildProcess.h"

#include <expected>

namespace sollerin {

class LiveVoice;
class NativeMeeting;
class VoiceSetup;
struct LaunchSettings;

// The full build's small window of private controls. It hosts one thing at a time in its own labels and buttons: a
// voice session, a meeting, the audio check page, the offline rehearsal or the Chrome route's companion. Main thread.
class Launcher {
public:
    Launcher();
    ~Launcher();

    // Shows the window and does what the command line asks, or runs the interface check that it names.
    void launch();
    // Ends the run loop, once the companion has stopped.
    void requestQuit();

private:
    enum class Seat { speaking, listenOnly };
    struct VoiceOptions {
        bool useSDK = false;
        int turnLimit = 2;
    };

    // Window
    void addSharedControls();
    void addNativeControls();
    void addChromeControls();
    void addSessionControls();
    void openStage();
    bool nativeSelected() const;
    bool isIdle() const { return !running_ && !testing_ && !live_ && !meeting_; }
    bool sdkReady() const;
    void selectRoute();
    void updateNativeStatus();
    void enableNativeActions();

    // Actions
    void runStartActions();
    void prepare();
    void showCompanionRunning(bool running);
    void companionExited(int status);
    void endSession();
    QString sessionCode(bool namedOnCommandLine);
    void lendControls(const QString& title);
    void takeControlsBack();
    void beginMeeting(Seat seat);
    void beginVoice(const VoiceOptions& options);
    void openSDKVoice();
    void rehearsePair();
    void rehearsalEnded(bool passed);
    void showVoiceSetup();

    // Interface checks. An error is the process's exit status.
    using Check = std::expected<void, int>;
    using CheckOutput = std::expected<QByteArray, int>;
    void runCheck();
    CheckOutput checkWindow();
    CheckOutput checkVoiceSetup();
    Check checkPreamble();
    CheckOutput checkMeetingContent();
    CheckOutput checkMeetingWindow();
    CheckOutput checkVoiceSession();
    Check startRehearsalCheck();
    void finishRehearsalCheck(bool passed);
    Check checkRoutes();
    CheckOutput snapshot() const;
    // The snapshot of the launcher's own controls, whose engine line must name the preview's engine.
    CheckOutput windowSnapshot() const;

    const LaunchSettings& settings_;
    const std::unique_ptr<ui::Window> window_;
    std::unique_ptr<ui::Window> stage_;
    // Holds every control, so that the audio check page can take its place.
    ui::View* controls_;

    ui::Segmented* route_;
    ui::Label* info_;
    ui::Label* status_;

    ui::Button* voiceSetupButton_;
    ui::Button* sdkTalk_;
    ui::PopUp* practiceCount_;
    ui::Button* talk_;
    ui::Button* listen_;
    ui::Button* liveZoom_;
    ui::ImageView* preview_;
    ui::Button* testPair_;
    // What a session hides: the native route's controls but for the picture.
    QWidgetList nativeControls_;

    ui::TextField* field_;
    ui::CheckBox* avatar_;
    ui::Button* start_;
    ui::Button* stop_;

    ui::Label* liveState_;
    ui::Button* liveAction_;
    ui::Button* liveStop_;

    std::unique_ptr<LauncherPreview> animation_;
    VoiceSetup* voiceSetup_ = nullptr;
    std::unique_ptr<NativeMeeting> meeting_;
    std::shared_ptr<LiveVoice> live_;
    std::optional<ChildProcess> running_;
    bool testing_ = false;
    bool terminating_ = false;
    bool initialCodeUsed_ = false;
    // The meeting bridge's last answer to its probe.
    QString sdk_ = "checking";
    Lifetime lifetime_;
};

} // namespace sollerin
