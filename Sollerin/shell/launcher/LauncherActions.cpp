/*
 * Turns the launcher's buttons and start settings into running activities: a companion process, a
 * meeting, a voice conversation, an offline rehearsal or the voice setup. Meetings and voice
 * conversations pass the same idle check, borrow the live controls through lendControls(), and get
 * a guarded close callback that destroys them and calls takeControlsBack(). The companion is a
 * child process instead: endSession() merely asks it to stop, and companionExited() does the
 * clearing up. The rehearsal works in the background and reports to rehearsalEnded(), while voice
 * setup covers the ordinary controls until it is closed.
 */
#include "Sollerin/audio/routing/VoiceSetup.h"
#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/shell/launcher/Launcher.h"
#include "Sollerin/zoom/NativeMeeting.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto roomVariable = "DIVU_ZOOM_ROOM_ID";

} // namespace

void Launcher::runStartActions()
{
    if (settings_.isExactly("--voice-routing"))
        showVoiceSetup();
    // Listening wins when both settings are present.
    if (settings_.nativeMeeting || settings_.nativeListen)
        beginMeeting(settings_.nativeListen ? Seat::listenOnly : Seat::speaking);

    if (settings_.sdkConversation) {
        // The entry has probed the bridge already.
        sdk_ = sdkVersion;
        openSDKVoice();
    } else if (settings_.args.value(0) == "--codex-voice") {
        beginVoice({});
    }

    // The number is checked before it reaches the field, and prepare() still applies its own
    // conditions, so this has no effect while the native route is selected.
    if (const auto number = roomNumber(qEnvironmentVariable(roomVariable));
        number && settings_.args.contains("--prepare")) {
        field_->setText(*number);
        prepare();
    }
}

void Launcher::prepare()
{
    if (nativeSelected() || running_ || !companionPresent())
        return;
    const auto number = roomNumber(field_->text());
    if (!number)
        return status_->setText("Use a 9 to 11 digit meeting number. Enter any passcode only in Zoom.");

    Command command =
        helper(*settings_.nodePath, *previewArguments(Route::chrome, {.avatar = avatar_->isChecked()})).grantDesktop();
    command.directory = settings_.root;
    // The companion gets the number through its environment, under the same name that
    // runStartActions() reads, and not among its arguments.
    command.environment[roomVariable] = *number;
    auto companion = ChildProcess::launch(command);
    if (!companion)
        return status_->setText("Couldn’t start the local companion.");

    // An exit of the companion's own accord and one that endSession() asked for both arrive here,
    // so the controls are restored in one place.
    companion->onExit([this](int status) { companionExited(status); });
    running_ = std::move(*companion);
    field_->clear();
    showCompanionRunning(true);
    status_->setText(
        "Check Meeting Controls for verified routes before joining. Only Divu’s window will close if you stop this session.");
}

void Launcher::showCompanionRunning(bool running)
{
    // The inputs of a launch and the stop button are enabled in opposition, so the route cannot be
    // switched under a running companion.
    for (QWidget* control : QWidgetList{field_, avatar_, start_, route_})
        control->setEnabled(!running);
    stop_->setEnabled(running);
}

void Launcher::companionExited(int status)
{
    // prepare() refuses while this is set, so it must be empty before the start button works
    // again.
    running_.reset();
    showCompanionRunning(false);
    status_->setText(
        status == 0
            ? "Divu stopped. Your own Zoom remains open."
            : "Couldn’t open the private companion. Check for an existing Divu session and the local installation.");
    // A quit that had to wait for the companion is completed here, once the child is gone.
    if (terminating_)
        QCoreApplication::exit();
}

void Launcher::endSession()
{
    if (!running_ || !running_->isRunning())
        return;
    // running_ stays set until the exit is reported. Disabling the button meanwhile keeps a second
    // click from repeating the request.
    stop_->setEnabled(false);
    running_->terminate();
    status_->setText("Stopping Divu…");
}

// Only the first session of the process may take the code that the command line gave.
QString Launcher::sessionCode(bool namedOnCommandLine)
{
    // The flag is set by whichever session comes first, even one that draws its own code. If a
    // button starts the first session, a later one cannot take the code from the command line.
    const bool isFirst = !std::exchange(initialCodeUsed_, true);
    return isFirst && namedOnCommandLine ? settings_.args.value(1) : LiveVoice::drawCode();
}

void Launcher::lendControls(const QString& title)
{
    window_->setWindowTitle(title);
    route_->setEnabled(false);
    for (QWidget* control : nativeControls_)
        control->hide();
    for (QWidget* control : QWidgetList{liveState_, liveAction_, liveStop_})
        control->show();
}

void Launcher::takeControlsBack()
{
    window_->setWindowTitle("Sollerin™");
    route_->setEnabled(true);
    for (QWidget* control : QWidgetList{liveState_, liveAction_, liveStop_})
        control->hide();
    // The native controls were hidden by lendControls() and are not shown here, so this call has
    // to bring back those that suit the route.
    selectRoute();
}

void Launcher::beginMeeting(Seat seat)
{
    if (!nativeSelected() || !isIdle() || settings_.presentingSound)
        return;
    const bool listenOnly = seat == Seat::listenOnly;
    const QString code = sessionCode(listenOnly ? settings_.nativeListen : settings_.nativeMeeting);
    lendControls(listenOnly ? "Sollerin™ · Listen only" : "Sollerin™ · Private Zoom");
    if (listenOnly)
        animation_->stop();

    const NativeMeeting::Controls controls{liveState_, info_, status_, liveAction_, liveStop_, preview_};
    // The object is stored before start() is called, because the close callback clears meeting_
    // and a meeting may be finished by the time start() returns.
    meeting_ = std::make_unique<NativeMeeting>(code, controls, listenOnly, lifetime_.guard([this] {
        meeting_.reset();
        takeControlsBack();
    }));
    meeting_->start();
}

void Launcher::openSDKVoice()
{
    // The list begins at two turns: index 0 gives 2, index 3 gives 5.
    if (!settings_.presentingSound && sdkReady() && sdkChatInstalled())
        beginVoice({.useSDK = true, .turnLimit = practiceCount_->currentIndex() + 2});
}

void Launcher::beginVoice(const VoiceOptions& options)
{
    if (!nativeSelected() || !isIdle())
        return;
    const QString code = sessionCode(settings_.args.value(0) == "--codex-voice");
    // Passing the present title back leaves it unchanged for an ordinary conversation.
    lendControls(options.useSDK ? "Sollerin™ · Local SDK test · Simulated meeting" : window_->windowTitle());

    // When presenting sound there is no launcher state to return to, so closing the conversation
    // quits. Otherwise the turn count goes back to its first entry, two turns.
    const auto close = lifetime_.guard([this] {
        if (settings_.presentingSound)
            return requestQuit();
        live_.reset();
        practiceCount_->setCurrentIndex(0);
        takeControlsBack();
    });
    live_ = LiveVoice::create({.code = code,
                               .panel = {liveState_, info_, status_, liveAction_, liveStop_, close},
                               .presentation = settings_.presentingSound,
                               .sdkTest = options.useSDK,
                               .turnLimit = options.turnLimit});
    if (settings_.testingLiveUI)
        live_->previewForTest();
    else
        live_->start();
}

void Launcher::rehearsePair()
{
    if (!nativeSelected() || !isIdle() || !testPair_->isEnabled())
        return;
    // Set before the refresh, which has to leave the route and the rehearsal button disabled.
    // startRehearsalCheck() expects that as soon as the click returns.
    testing_ = true;
    enableNativeActions();
    status_->setText("Checking two spoken questions, avatar frames and hand controls on this Mac…");
    runInBackground([] { return runRehearsal().has_value(); },
                    lifetime_.guard([this](bool passed) { rehearsalEnded(passed); }));
}

void Launcher::rehearsalEnded(bool passed)
{
    // The order matters to finishRehearsalCheck(), which requires enabled controls and reads the
    // status text set below.
    testing_ = false;
    enableNativeActions();
    status_->setText(
        passed
            ? "Two scripted replies passed offline. Divu muted and lowered her hand after each. No meeting was joined."
            : "Offline test incomplete. Check the local speech model and SDK kit. No meeting was joined.");
    if (settings_.testingUI)
        finishRehearsalCheck(passed);
}

void Launcher::showVoiceSetup()
{
    if (!nativeSelected() || !isIdle() || settings_.presentingSound || voiceSetup_)
        return;
    animation_->stop();
    const auto close = lifetime_.guard([this] {
        // The member is emptied before the widget is discarded, so the setup counts as closed from
        // then on and can be opened again.
        ui::discard(std::exchange(voiceSetup_, nullptr));
        controls_->show();
        window_->setWindowTitle("Sollerin™");
        selectRoute();
    });
    controls_->hide();
    voiceSetup_ =
        window_->add(new VoiceSetup({.testing = settings_.testingVoiceSetup, .close = close}), controls_->bounds());
    voiceSetup_->show();
    window_->setWindowTitle("Sollerin™ · ChatGPT Voice setup");
}

} // namespace sollerin
