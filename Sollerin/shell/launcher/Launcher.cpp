/*
 * Builds the private control window and keeps its labels and buttons in step with the chosen
 * route, the SDK probe and the state of a session. The constructor makes the controls of both
 * routes at once, in overlapping places, and selectRoute shows one set and hides the other. launch
 * picks the route, starts the probe in the background and lets the start actions run; the probe's
 * answer later reaches updateNativeStatus, which enables what it allows. Route changes and status
 * updates hold back unless isIdle, so they do not overwrite a session that has borrowed the
 * controls.
 */
#include "Sollerin/shell/launcher/Launcher.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/zoom/NativeMeeting.h"
#include "platform/ui/Kit.h"

#include <QScreen>
#include <QShortcut>

namespace sollerin {
namespace {

constexpr QSizeF contentSize(536, 587);
constexpr QSizeF stageSize(640, 360);
constexpr int fewestAnswers = 2;
constexpr int mostAnswers = 10;

} // namespace

Launcher::Launcher()
    : settings_(launchSettings())
    , window_(std::make_unique<ui::Window>(settings_.presentingSound ? "Sollerin™ · Private controls" : "Sollerin™",
                                           contentSize, ui::WindowStyle{.miniaturizable = true}))
    , controls_(window_->add(new ui::View, {{}, contentSize}))
{
    // Closing is always refused here: the wish goes to requestQuit, which ends the run loop when
    // it can.
    window_->shouldClose = [this] {
        requestQuit();
        return false;
    };
    // The launcher has no menu bar, so the keys that close a window or quit work on the window itself.
    for (const auto key : {QKeySequence::Close, QKeySequence::Quit}) {
        auto* shortcut = new QShortcut(key, window_.get());
        QObject::connect(shortcut, &QShortcut::activated, window_.get(), [this] { window_->performClose(); });
    }
    // The order matters: addNativeControls ends by calling enableNativeActions, which uses route_
    // from the shared controls.
    addSharedControls();
    addNativeControls();
    addChromeControls();
    addSessionControls();
}

Launcher::~Launcher() = default;

void Launcher::launch()
{
    selectRoute();
    if (settings_.offscreen)
        return runCheck();

    window_->present();
    if (settings_.presentingSound)
        openStage();
    // The probe runs off the main thread, so the start actions below may run while sdk_ is still
    // "checking".
    runInBackground([] { return probeSDK(); }, lifetime_.guard([this](const QString& answer) {
        sdk_ = answer;
        updateNativeStatus();
    }));
    runStartActions();
}

// runLauncher calls this once more after the run loop has ended, so it must bear a second call and
// still reach exit, or the second loop would not end.
void Launcher::requestQuit()
{
    if (meeting_)
        meeting_->shutdown();
    if (live_)
        live_->end("App closed.");
    // A running companion delays the exit. The flag is set before endSession, so it already stands
    // when the companion stops.
    terminating_ = running_ && running_->isRunning();
    if (terminating_)
        endSession();
    else
        QCoreApplication::exit();
}

void Launcher::addSharedControls()
{
    controls_->add(new ui::Label("Sollerin™", ui::font(26, ui::Weight::semibold)), {28, 532, 220, 36});
    controls_
        ->add(new ui::Label("PRIVATE BETA", ui::font(11, ui::Weight::semibold), ui::color::secondaryLabel),
              {404, 538, 104, 18})
        ->setAlignment(Qt::AlignRight);

    route_ = controls_->add(new ui::Segmented({"Native Mac", "Chrome fallback"}, [this] { selectRoute(); }),
                            {28, 449, 262, 31});
    // The enumerator doubles as the segment's index, so Route's order must match the titles above;
    // nativeSelected reads it back.
    route_->setSelected(std::to_underlying(selectedRoute(settings_.args)));
    route_->setAccessibleName("Meeting connection");
    route_->setObjectName("launcher.route");

    info_ = controls_->add(new ui::Label, {28, 66, 480, 47});
    status_ = controls_->add(new ui::Label({}, ui::font(13), ui::color::secondaryLabel), {28, 14, 480, 55});
}

void Launcher::addNativeControls()
{
    // Each button made here joins nativeControls_, so selectRoute hides and shows it with the
    // route.
    const auto button = [this](const QString& name, const QString& title, const QRectF& frame, ui::Action action,
                               const QString& tip = {}) {
        auto* made = controls_->add(new ui::Button(title, std::move(action)), frame);
        made->setObjectName("launcher." + name);
        made->setToolTip(tip);
        nativeControls_.append(made);
        return made;
    };
    voiceSetupButton_ = button(
        "voiceSetup", "ChatGPT Voice…", {246, 529, 154, 36}, [this] { showVoiceSetup(); },
        "Check the virtual devices and copy a private voice prompt. No audio starts.");
    sdkTalk_ = button(
        "sdkTalk", "SDK voice test", {22, 484, 145, 37}, [this] { openSDKVoice(); },
        "Use your voice and paired chat on this Mac. Meeting controls are simulated.");

    practiceCount_ = controls_->add(new ui::PopUp, {169, 486, 123, 33});
    for (int limit = fewestAnswers; limit <= mostAnswers; ++limit)
        practiceCount_->addItem(QString::number(limit) + " answers");
    // The long SDK interface test takes precedence over a limit on the command line, which is the
    // last argument. Entry 0 stands for 2 answers, so a limit of 5 selects index 3; a limit
    // outside 2 to 10 has no entry.
    const int limit = settings_.testingLongSDKUI        ? mostAnswers
                      : settings_.explicitPracticeLimit ? settings_.args.last().toInt()
                                                        : fewestAnswers;
    practiceCount_->setCurrentIndex(limit - fewestAnswers);
    practiceCount_->setObjectName("launcher.practiceCount");
    practiceCount_->setAccessibleName("Answer limit for the local SDK voice test");
    practiceCount_->setToolTip("Maximum number of answers during the ten-minute local SDK test.");

    talk_ = button("talk", "Talk with Codex", {371, 484, 142, 37}, [this] { beginVoice({}); });
    talk_->setBezelColor(ui::color::teal);
    listen_ = button(
        "listen", "Listen only", {293, 446, 112, 35}, [this] { beginMeeting(Seat::listenOnly); },
        "Join silently. Review group speech on this Mac and share only selected text.");
    liveZoom_ = button(
        "liveZoom", "Live Zoom", {406, 446, 107, 35}, [this] { beginMeeting(Seat::speaking); },
        "Check private meeting access. Joining requires confirmation.");
    liveZoom_->setBezelColor(ui::color::teal);

    preview_ = controls_->add(new ui::ImageView, {28, 161, 480, 270});
    preview_->setFill(ui::color::clear, 12);
    preview_->setAccessibleName("Divu’s local AI avatar preview");
    auto* engine = controls_->add(new ui::Label({}, ui::font(12, ui::Weight::medium)), {28, 122, 187, 21});
    engine->setAlignment(Qt::AlignVCenter);
    testPair_ = button(
        "testPair", "Test two questions", {209, 117, 158, 32}, [this] { rehearsePair(); },
        "Run two scripted questions offline with simulated Zoom controls.");
    auto* toggle = button("toggle", "Pause preview", {375, 117, 134, 32}, {});

    // These two are not made by the button helper, so they are added by hand. preview_ stays out
    // of the list, and selectRoute adds it for itself.
    nativeControls_ << practiceCount_ << engine;
    animation_ = std::make_unique<LauncherPreview>(LauncherPreview::Controls{preview_, engine, toggle});
    enableNativeActions();
}

void Launcher::addChromeControls()
{
    field_ = controls_->add(new ui::TextField({}, "Zoom meeting number"), {28, 329, 480, 34});
    field_->setFont(ui::digitFont(17));
    field_->setAccessibleName("Zoom meeting number");
    avatar_ = controls_->add(new ui::CheckBox("Show animated Divu  ·  No webcam"), {28, 284, 480, 28});
    avatar_->setChecked(settings_.args.contains("--divu-avatar"));
    start_ = controls_->add(new ui::Button("Prepare Divu", [this] { prepare(); }), {22, 234, 157, 36});
    stop_ = controls_->add(new ui::Button("Stop Divu", [this] { endSession(); }), {182, 234, 117, 36});
    stop_->setEnabled(false);

    field_->setObjectName("launcher.field");
    avatar_->setObjectName("launcher.avatar");
    start_->setObjectName("launcher.start");
    stop_->setObjectName("launcher.stop");
}

void Launcher::addSessionControls()
{
    liveState_ = controls_->add(new ui::Label({}, ui::font(15, ui::Weight::semibold)), {28, 119, 225, 27});
    liveState_->setAlignment(Qt::AlignVCenter);
    liveAction_ = controls_->add(new ui::Button("Start talking"), {257, 117, 153, 34});
    liveAction_->setBezelColor(ui::color::teal);
    liveAction_->setObjectName("launcher.liveAction");
    liveStop_ = controls_->add(new ui::Button("Stop"), {416, 117, 96, 34});
    liveStop_->setObjectName("launcher.liveStop");
    // They share a row with the engine line and the preview's buttons, so they stay hidden until a
    // session needs them.
    for (QWidget* control : QWidgetList{liveState_, liveAction_, liveStop_})
        control->hide();
}

// The window that is shared with an audience, set beside the private controls.
void Launcher::openStage()
{
    stage_ = std::make_unique<ui::Window>("Divu · Sollerin™ · AI demo", stageSize, ui::WindowStyle{.closable = false});
    auto* stageImage = stage_->add(new ui::ImageView, {{}, stageSize});
    stageImage->setAccessibleName("Divu · AI host · Sollerin™");
    animation_->mirrorTo(stageImage);

    const QRect area = window_->screen()->availableGeometry();
    // Twice 602 is about the width of both windows with their gap: 536 + 20 + 640 = 1196. On an
    // area 1440 wide that starts at 0 the centre is 719, so the controls go to 117 and the stage
    // to 117 + 536 + 20 = 673. On a narrow screen the stage is held at the right edge and may
    // overlap the controls.
    window_->move(area.center().x() - std::min(area.width() / 2, 602), window_->y());
    stage_->move(std::min(window_->x() + window_->width() + 20, area.right() - stage_->width()),
                 area.center().y() + 170 - stage_->height());
    stage_->show();
    window_->present();
}

bool Launcher::nativeSelected() const
{
    return routeFromIndex(route_->selected()) == Route::native;
}

bool Launcher::sdkReady() const
{
    return sdk_ == sdkVersion;
}

void Launcher::selectRoute()
{
    // A session has borrowed the same labels and buttons, so nothing may be redrawn under it.
    if (!isIdle())
        return;
    const bool native = nativeSelected();
    // Stopped on each change, and started again at the end only for the native route on a real
    // display.
    animation_->stop();
    for (QWidget* control : QWidgetList{field_, avatar_, start_, stop_})
        control->setHidden(native);
    for (QWidget* control : nativeControls_ + QWidgetList{preview_})
        control->setHidden(!native);
    field_->clear();
    // start_ is hidden on the native route, so Return is bound to it only for Chrome.
    start_->setKeyEquivalent(native ? Qt::Key_unknown : Qt::Key_Return);

    if (!native) {
        const bool present = companionPresent();
        info_->setText(
            "Divu uses a dedicated Chrome profile. Keep your own Zoom client open. Enter any passcode only in Zoom.");
        status_->setText(
            present ? "Preview starts muted. Check both virtual audio routes in Meeting Controls before asking to join."
                    : "Chrome compatibility requires Google Chrome, Node.js and the installed Mac companion.");
        start_->setEnabled(present);
        return;
    }
    info_->setText(
        sdkChatInstalled()
            ? "SDK voice test uses your mic and Codex in a simulated room. Choose Live Zoom to check private meeting access."
            : "Choose Talk with Codex for two live questions. The microphone stays off until you start. No Zoom meeting is needed.");
    updateNativeStatus();
    if (!settings_.offscreen)
        animation_->start();
}

// Runs inside addNativeControls too, before the Chrome controls exist, so it may touch only
// controls made by then.
void Launcher::enableNativeActions()
{
    for (QWidget* control : QWidgetList{voiceSetupButton_, route_, liveZoom_, listen_})
        control->setEnabled(!testing_);
    talk_->setEnabled(!testing_ && LiveVoice::available());
    testPair_->setEnabled(!testing_ && sdkReady() && rehearsalInstalled());
    sdkTalk_->setEnabled(!testing_ && sdkReady() && sdkChatInstalled());
    // The limit matters only to the SDK voice test, so it follows that button.
    practiceCount_->setEnabled(sdkTalk_->isEnabled());
}

void Launcher::updateNativeStatus()
{
    // A probe answer that arrives under the Chrome route or during a session changes no text. It
    // is already stored in sdk_, and the next selectRoute to the native route shows it.
    if (!nativeSelected() || !isIdle())
        return;
    // Comes first because the text below depends on whether testPair_ is enabled.
    enableNativeActions();
    const QString kit = sdkReady()           ? "Embedded Zoom SDK " + sdk_ + " · Local processing"
                        : sdk_ == "checking" ? "Checking the local Zoom SDK…"
                                             : "Zoom SDK unavailable in this build.";
    status_->setText(kit + '\n' +
                     (testPair_->isEnabled()
                          ? "Test two scripted replies with simulated Zoom controls. No meeting will open."
                          : "The offline test needs the SDK kit and local speech tools. Live entry is unavailable."));
}

} // namespace sollerin
