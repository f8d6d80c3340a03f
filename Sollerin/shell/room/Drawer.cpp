/*
 * Builds the control panel drawer of the practice room and routes what the user picks in it. The
 * panel reports back through three callbacks: a page choice goes to showPanel, a row action to
 * panelAction and an update request to changeUpdates. Page content is rebuilt from current state
 * by drawPanel, and refreshMaintenance brings the badge, the button and an open page back into
 * step after a change. Installing an update and removing software exclude each other: the guard of
 * each asks about the other and then about maintenanceIdle.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/maintenance/AppRemoval.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "Sollerin/maintenance/MaintenanceAudio.h"
#include "Sollerin/realtime_audio/LiveAccess.h"
#include "Sollerin/shell/WebSite.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/zoom/EmbeddedRoomWindow.h"
#include "Sollerin/zoom/ReceiverSettings.h"
#include "platform/ui/Kit.h"

namespace sollerin {

using Page = ControlPanel::Page;

void PracticeRoom::mountDrawer()
{
    drawerButton_ = window_->add(new ui::Button({}, act(&PracticeRoom::togglePanel)), {20, 664, 39, 39});
    drawerButton_->setObjectName("room.drawer");
    drawerButton_->setSymbol("sidebar.left", 19);
    drawerButton_->setTint(ui::color::accent);
    drawerButton_->setFace({220, 235, 231}, 10);
    drawerButton_->setToolTip("Control panel  Ctrl+,");

    updateBadge_ =
        window_->add(new ui::Label("1", ui::font(13, ui::Weight::semibold), ui::color::white), {46, 690, 18, 18});
    updateBadge_->setAlignment(Qt::AlignCenter);
    updateBadge_->setFill({180, 33, 66}, 9);
    // The badge overlaps the lower right corner of the drawer button, so it must let clicks
    // through to the button beneath.
    updateBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);

    drawer_ = window_->add(new ControlPanel, {{}, ControlPanel::designSize});
    drawer_->trigger = drawerButton_;
    drawer_->choose = [this](const QString& word) { showPanel(word); };
    drawer_->perform = [this](const QString& word) { panelAction(word); };
    drawer_->changed = [this](const Json& request) { changeUpdates(request); };

    updates_->onChange = act(&PracticeRoom::refreshMaintenance);
    // An install may start only when no removal is busy and the room is idle. The drawer must also
    // be closed or already on the updates page, so an install does not begin while the user is
    // working on another page.
    updates_->canInstall = lifetime_.guard([this] {
        return !removal_->busy() && (drawer_->isHidden() || drawer_->page() == Page::updates) && maintenanceIdle();
    });
    // Removal asks for more than an install does: on top of the shared idle test, the audio check
    // is made again with silent output required.
    removal_->idle = lifetime_.guard([this] {
        return !updates_->installing() && maintenanceIdle() && MaintenanceAudio::clear({.requireSilentOutput = true});
    });
    // The result is stored before the refresh because an open page takes panelNote_ with it when
    // it is redrawn.
    removal_->completion = lifetime_.guard([this](const QString& result) {
        panelNote_ = result;
        refreshMaintenance();
    });
    refreshMaintenance();
}

void PracticeRoom::togglePanel()
{
    // The window has to be in front first, otherwise the drawer would open where the user is not
    // looking.
    if (background_)
        toForeground();
    if (drawer_ && !drawer_->isHidden())
        drawer_->close();
    else
        showPanel(updates_->hasBadge() ? "updates" : "home");
}

void PracticeRoom::openUpdates()
{
    if (background_)
        toForeground();
    showPanel("updates");
}

void PracticeRoom::showPanel(const QString& word)
{
    const auto page = ControlPanel::pageWords.parse(word);
    // A word that names no page is ignored, and the drawer does not open over a sheet or during
    // shutdown.
    if (!page || !drawer_ || shuttingDown_ || hasSheet())
        return;
    // A note belongs to the action that caused it, so it must not carry over to a newly opened
    // page.
    panelNote_.clear();
    drawPanel(*page);
    // Opening the updates page counts as having seen the update, so the badge is dismissed. The
    // dismissal goes through changeUpdates, which refreshes and draws the page a second time if it
    // accepts the request.
    if (page == Page::updates && updates_->hasBadge())
        askUpdates("dismiss");
}

void PracticeRoom::drawPanel(Page page)
{
    const auto profile = currentProfile();
    auto status = updates_->status();
    // While the room is being checked, the page gets a neutral idle status in place of the real
    // one. Only this local copy is changed.
    if (settings_.checkingRoom)
        status.update({{"phase", "idle"}, {"reason", "none"}, {"lastCheck", 0}});
    // The voice falls back to the engine's name when no host profile is set. The installed drivers
    // are looked up only for the uninstall page; other pages get an empty list.
    drawer_->render(page, {.updates = status,
                           .profile = displayName(),
                           .voice = profile ? profile->voice : voiceEngineWords.word(engine()),
                           .styleName = animated_ ? "Live 3D" : "Live 2D",
                           .busy = routeBusy() || macRequest_ || maintaining(),
                           .drivers = page == Page::uninstall ? removal_->available() : QStringList(),
                           .note = panelNote_});
}

void PracticeRoom::askUpdates(const QString& action)
{
    // The request carries the revision of the status as it stands now, or 0 when the status has
    // none.
    changeUpdates({{"action", action}, {"revision", integerAt(updates_->status(), "revision").value_or(0)}});
}

void PracticeRoom::changeUpdates(const Json& request)
{
    if (settings_.checkingRoom || shuttingDown_ || removal_->busy())
        return;
    // Success clears the note. Failure leaves a message, which the refresh then puts on the open
    // page.
    panelNote_ = succeeded(updates_->dispatch(request)) ? "" : "Action unavailable. Recheck the update status.";
    refreshMaintenance();
}

void PracticeRoom::refreshMaintenance()
{
    if (!drawer_)
        return;
    const bool badge = updates_->hasBadge();
    HandoverAttention::setUpdateAvailable(badge);
    updateBadge_->setVisible(badge);
    drawer_->badge(badge);
    drawerButton_->setAccessibleName(badge ? "Control panel, one new update" : "Open control panel");
    if (!drawer_->isHidden())
        drawPanel(drawer_->page());
    // A card already on show is run through its update again, so that its call for attention is
    // renewed after the update flag was set above.
    if (cardShowing_)
        updateRequestCard(true);
}

bool PracticeRoom::routeBusy()
{
    // One true condition is enough. An open sheet or a pending profile change counts as busy too,
    // even when no audio is running.
    return receiver().pending() || branding().isOpen() || live_ || handedOver() || devices_->isOn() || feedActive() ||
           shuttingDown_ || hasSheet() || hostProfiles_->pending();
}

bool PracticeRoom::maintaining() const
{
    return updates_->installing() || removal_->busy();
}

bool PracticeRoom::maintenanceIdle()
{
    // A chat that is asking, holds this Mac or is merely paired counts as attended, even if it has
    // started nothing yet.
    const bool attended = macRequest_ || macOwner_ || pairedController_;
    const bool showing = viewer_ || workspace_->open() || textAt(screen_->controlStatus(), "screen") != "closed" ||
                         !screen_->isClosed() || EmbeddedRoomWindow::shared().isOpen();
    // These checks come first and can only refuse. The Zoom evidence below is consulted once the
    // room itself has nothing open, pending or connected.
    if (!personalChat() || routeBusy() || settings_.checkingRoom || attended || showing || receiver().hasPlan() ||
        paidAccess().panel().pending() || !MaintenanceAudio::clear())
        return false;

    // Without the pair there is no route to judge, which is as good as a clear one while Zoom is not running.
    const auto evidence = BlackHoleRoutes::callEvidence();
    // Known evidence settles the matter: "clear" passes and another known value fails. With
    // "unknown", the room is idle only if neither BlackHole driver is present and Zoom is reported
    // as not running.
    if (textAt(evidence, "routeUse") != "unknown")
        return textAt(evidence, "routeUse") == "clear";
    const auto present = removal_->available();
    return !present.contains("blackhole2") && !present.contains("blackhole16") &&
           boolAt(evidence, "zoomRunning") == false;
}

// Tests the word against one group after another, and the first match wins. For example,
// "download" goes to askUpdates and leaves the drawer open, while a word that matches no group
// closes the drawer before openFromDrawer looks it up.
void PracticeRoom::panelAction(const QString& word)
{
    static const QMap<QString, QString> webPages{{"terms", "terms"}, {"privacyLink", "privacy"}, {"notes", "releases"}};
    if (settings_.checkingRoom || shuttingDown_ || maintaining())
        return;
    if (isOneOf(word, "check", "download", "install"))
        return askUpdates(word);
    if (isOneOf(word, "blackhole2", "blackhole16", "driver", "runtime", "trashApp"))
        return removal_->review(word, window());

    // "devices" also names a page, but from a row it means the panel; the rail goes to `showPanel` directly.
    if (word != "devices" && ControlPanel::pageWords.parse(word))
        return showPanel(word);
    if (webPages.contains(word))
        return openWebPage(webPages[word]);

    drawer_->close();
    openFromDrawer(word);
}

void PracticeRoom::openFromDrawer(const QString& word)
{
    static const QMap<QString, void (PracticeRoom::*)()> entries{
        {"profiles", &PracticeRoom::openProfiles},  {"voicePrefs", &PracticeRoom::editQuality},
        {"timing", &PracticeRoom::openTiming},      {"gpu", &PracticeRoom::editGPU},
        {"devices", &PracticeRoom::openDevices},    {"brand", &PracticeRoom::showBrand},
        {"rehearse", &PracticeRoom::rehearseRoom},  {"neutral", &PracticeRoom::toggleNeutralOnly},
        {"idle", &PracticeRoom::toggleNaturalIdle}, {"screen", &PracticeRoom::openScreen},
        {"viewer", &PracticeRoom::viewerAction},    {"routes", &PracticeRoom::showMeetingPaths},
        {"signals", &PracticeRoom::openSignals},    {"withdraw", &PracticeRoom::forgetThisMac},
        {"report", &PracticeRoom::reportProblem},   {"access", &PracticeRoom::toggleLocalControl},
        {"budget", &PracticeRoom::editLiveBudget},  {"paid", &PracticeRoom::editMonthlyAccess},
    };
    // A word missing from the table yields a null member pointer and falls through to the branches
    // below, which handle the words that need a look at a control first. A word known to neither
    // does nothing.
    if (const auto entry = entries.value(word)) {
        (this->*entry)();
    } else if (word == "custom" && !customize_->isEnabled()) {
        help_->setText("Choose an available 3D host to customize.");
    } else if (word == "custom") {
        openStudio();
    } else if (word == "style" && dimension_->isEnabled()) {
        // Flips the style: with 3D showing, segment 0 is selected, otherwise segment 1.
        // changeStyle must follow, as it acts on the new selection.
        dimension_->setSelected(shows3D() ? 0 : 1);
        changeStyle();
    } else if (word == "preview") {
        demo_->click();
    } else if (word == "camera") {
        cameraButton_->click();
    }
}

} // namespace sollerin
