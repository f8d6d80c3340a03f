/*
 * Builds the window's menu bar and the status item's menu, and keeps the latter in step with the
 * room. Both builders decide from the launch settings which entries exist, and wrap each room
 * operation with `act`. `updateMenu` then sets check marks and visibility, condenses the session
 * and device state into an `Activity`, and derives the status item's symbol and title from it.
 * Entries that were not built stay null and are skipped there.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime_audio/LiveEditing.h"
#include "Sollerin/shell/StatusItem.h"
#include "platform/ui/Kit.h"

#include <QMenuBar>

namespace sollerin {
namespace {

using Operation = void (PracticeRoom::*)();

// A snapshot of what the status item has to express, taken in `updateMenu` so that symbol and
// title are derived from the same values.
struct Activity {
    // Empty when there is no phase to show; the tool tip then reads "idle".
    std::optional<VoicePhase> phase;
    bool continuousInput;
    bool devicesOn;
};

// The first match wins, so a phase that has its own symbol hides the fact that devices are on.
// With devices on, `speaking` gives the speaker and an empty phase the camera, while `attributing`
// keeps the chat bubbles.
QString symbolFor(const Activity& activity)
{
    if (isOneOf(activity.phase, VoicePhase::warmingUp, VoicePhase::listening))
        return "waveform";
    if (isOneOf(activity.phase, VoicePhase::reviewing, VoicePhase::hand))
        return "exclamationmark.bubble";
    if (activity.phase == VoicePhase::speaking)
        return "speaker.wave.2";
    return activity.devicesOn && activity.phase != VoicePhase::attributing ? "video.circle"
                                                                           : "bubble.left.and.bubble.right";
}

// Follows a different order from the symbol: continuous input outranks speaking. With continuous
// input in the `speaking` phase, the title says Listening beside a speaker symbol. A pending
// review comes before both, and `warmingUp` falls through to the device state.
QString titleFor(const Activity& activity)
{
    if (isOneOf(activity.phase, VoicePhase::reviewing, VoicePhase::hand))
        return " Review";
    if (activity.phase == VoicePhase::listening ||
        (activity.continuousInput && activity.phase != VoicePhase::warmingUp))
        return " Listening";
    if (activity.phase == VoicePhase::speaking)
        return " Speaking";
    return activity.devicesOn ? " Devices" : "";
}

// Returns the item so that it can be wrapped around `add` and assigned in one expression, as can
// `hidden`.
QAction* checkable(QAction* item)
{
    item->setCheckable(true);
    return item;
}

QAction* hidden(QAction* item)
{
    item->setVisible(false);
    return item;
}

// As no window is asked to close, `willClose` is not what cleans up on this way out; the room's
// destructor calls `shutdown` itself.
void addQuitItem(QMenu* menu, const QKeySequence& key = {})
{
    // `quit` would first ask every window to close, which a sheet can refuse.
    ui::addMenuItem(
        menu, "Quit Sollerin™", [] { QCoreApplication::exit(); }, key)
        ->setShortcutContext(Qt::ApplicationShortcut);
}

void closeActiveWindow()
{
    // The cast gives null both when no window is active and when the active one is not a
    // `ui::Window`, and the shortcut then does nothing.
    if (auto* active = dynamic_cast<ui::Window*>(QApplication::activeWindow()))
        active->performClose();
}

} // namespace

// Needs the finished window, because it reads `devicesButton_` and attaches to the window's menu
// bar. `launch` therefore calls it after `buildWindow`.
void PracticeRoom::buildMainMenu()
{
    auto* menu = window_->menuBar()->addMenu("Sollerin™");
    const auto add = [&](const QString& title, Operation operation, const char* key = "") {
        auto* item = ui::addMenuItem(menu, title, act(operation), QKeySequence(key));
        // The shortcut works from whichever of the app's windows is active, such as the
        // participant view, and not just from the room's own.
        item->setShortcutContext(Qt::ApplicationShortcut);
        return item;
    };
    const bool practice = settings_.practiceOnly && !settings_.personalPresentation;

    if (practice) {
        add("Control panel…", &PracticeRoom::togglePanel, "Ctrl+,");
        add("Updates & app…", &PracticeRoom::openUpdates);
    }
    if (settings_.practiceOnly) {
        add("Run in Background", &PracticeRoom::toBackground, "Ctrl+B");
        // Without this entry `accessItem_` stays null, which `updateMenu` checks for.
        if (practice)
            accessItem_ = checkable(add("Allow local assistant controls", &PracticeRoom::toggleLocalControl));
        menu->addSeparator();
    }
    add("Meeting Signals…", &PracticeRoom::openSignals);
    add("Host Profiles…", &PracticeRoom::openProfiles);
    add("Presentation Screen…", &PracticeRoom::openScreen);
    add("Stop Presentation Screen", &PracticeRoom::closeScreen, "Ctrl+Shift+S");
    menu->addSeparator();
    // `isHidden` tells whether the button was hidden on purpose. `isVisible` would be false here
    // in any case, since the window has not been shown yet.
    if (!devicesButton_->isHidden()) {
        add("Virtual Devices…", &PracticeRoom::openDevices);
        add("Stop Virtual Devices", &PracticeRoom::withdrawDevices, "Ctrl+Shift+D");
        menu->addSeparator();
    }
    if (practice) {
        add("Your brand…", &PracticeRoom::showBrand);
        add("Withdraw receiver audio setup", &PracticeRoom::withdrawReceiver);
        add("GPU settings…", &PracticeRoom::editGPU, "Ctrl+G");
        add("GPT-Live monthly access…", &PracticeRoom::editMonthlyAccess);
        add("GPT-Live time and cost…", &PracticeRoom::editLiveBudget);
        add("Embedded meeting rehearsal…", &PracticeRoom::rehearseRoom);
        add("Stop Live Feed", &PracticeRoom::stopFeed);
    }
    add("Report a Problem…", &PracticeRoom::reportProblem);
    ui::addMenuItem(menu, "Close Window", closeActiveWindow, QKeySequence("Ctrl+W"))
        ->setShortcutContext(Qt::ApplicationShortcut);
    addQuitItem(menu, QKeySequence("Ctrl+Q"));
    LiveEditing::install(window_->menuBar());
}

// Called from `start` in practice-only runs. It must come before `toBackground`, which refuses to
// hide the window while there is no status item to bring it back.
void PracticeRoom::buildStatusItem()
{
    menuItem_ = std::make_unique<StatusItem>(act(&PracticeRoom::toForeground));
    auto* menu = menuItem_->menu();
    const auto add = [&](const QString& title, Operation operation) {
        return ui::addMenuItem(menu, title, act(operation));
    };
    // `practiceOnly` need not be tested again, as `start` has done so before calling.
    const bool full = !settings_.personalPresentation;

    add("Show private controls", &PracticeRoom::toForeground);
    if (full) {
        add("Control panel…", &PracticeRoom::togglePanel);
        add("Updates & app…", &PracticeRoom::openUpdates);
    }
    add("Run in Background", &PracticeRoom::toBackground);
    if (full)
        add("Host Profiles…", &PracticeRoom::openProfiles);
    menuItem_->neutral = checkable(add("Neutral expressions only", &PracticeRoom::toggleNeutralOnly));
    menuItem_->naturalIdle = checkable(add("Natural idle motion", &PracticeRoom::toggleNaturalIdle));
    menu->addSeparator();
    // The stage entries start out hidden. `updateMenu` reveals this one while `standaloneRequest`
    // holds.
    menuItem_->handOver = hidden(add("Hand over control to paired AI", &PracticeRoom::grantLocalStage));
    menuItem_->peek = hidden(add("Peek at Stage", &PracticeRoom::showPeek));
    menuItem_->stopStage = hidden(add("Stop Screen", &PracticeRoom::stopStage));
    menuItem_->withdraw = hidden(add("Withdraw Consent", &PracticeRoom::forgetThisMac));
    add("Stop conversation", &PracticeRoom::stopConversation);
    add("Stop virtual devices", &PracticeRoom::withdrawDevices);
    add("Stop presentation", &PracticeRoom::closeScreen);
    if (full)
        menuItem_->access = checkable(add("Allow local assistant controls", &PracticeRoom::toggleLocalControl));
    menu->addSeparator();
    addQuitItem(menu);
}

void PracticeRoom::updateMenu()
{
    // Callers need not know whether a status item exists: there is none before `start` builds it,
    // nor after `shutdown` has released it.
    if (!menuItem_)
        return;
    // The entry states the opposite of the stored flag: checked means that cues are not allowed.
    menuItem_->neutral->setChecked(!allowCues_);
    menuItem_->naturalIdle->setChecked(naturalIdle_);
    menuItem_->handOver->setVisible(standaloneRequest());

    // The server counts as on for as long as it has an id. The check marks and the tool tip both
    // use this one reading, so they cannot disagree.
    const bool controlsOn = localServer_->id().has_value();
    for (auto* item : {accessItem_, menuItem_->access}) {
        if (item)
            item->setChecked(controlsOn);
    }

    const Activity activity{livePhase(), live_ && live_->continuousInput(), devices_->isOn()};
    const QString state = activity.phase ? voicePhaseWords.word(*activity.phase) : "idle";
    menuItem_->show({.symbol = symbolFor(activity),
                     .title = titleFor(activity),
                     .toolTip = "Sollerin™ · " + state + " · Local controls " + (controlsOn ? "on" : "off"),
                     .badge = HandoverAttention::badgeShown()});
}

} // namespace sollerin
