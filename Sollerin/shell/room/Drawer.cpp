#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/WebSite.h"
#include "Sollerin/voices/HostProfiles.h"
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
    updateBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);

    drawer_ = window_->add(new ControlPanel, {{}, ControlPanel::designSize});
    drawer_->trigger = drawerButton_;
    drawer_->choose = [this](const QString& word) { showPanel(word); };
    drawer_->perform = [this](const QString& word) { panelAction(word); };
    refreshMaintenance();
}

void PracticeRoom::togglePanel()
{
    if (background_)
        toForeground();
    if (drawer_ && !drawer_->isHidden())
        drawer_->close();
    else
        showPanel("home");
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
    if (!page || !drawer_ || shuttingDown_ || hasSheet())
        return;
    panelNote_.clear();
    drawPanel(*page);
}

void PracticeRoom::drawPanel(Page page)
{
    const auto profile = currentProfile();
    drawer_->render(page, {.profile = displayName(),
                           .voice = profile ? profile->voice : voiceEngineWords.word(engine()),
                           .styleName = animated_ ? "Live 3D" : "Live 2D",
                           .busy = routeBusy() || macRequest_,
                           .note = panelNote_});
}

void PracticeRoom::refreshMaintenance()
{
    if (!drawer_)
        return;
    const bool badge = false;
    HandoverAttention::setUpdateAvailable(badge);
    updateBadge_->setVisible(badge);
    drawer_->badge(badge);
    drawerButton_->setAccessibleName(badge ? "Control panel, one new update" : "Open control panel");
    if (!drawer_->isHidden())
        drawPanel(drawer_->page());
    if (cardShowing_)
        updateRequestCard(true);
}

bool PracticeRoom::routeBusy()
{
    return receiver().pending() || live_ || handedOver() || devices_->isOn() || shuttingDown_ || hasSheet() ||
           hostProfiles_->pending();
}

void PracticeRoom::panelAction(const QString& word)
{
    static const QMap<QString, QString> webPages{{"terms", "terms"}, {"privacyLink", "privacy"}, {"notes", "releases"}};
    if (settings_.checkingRoom || shuttingDown_)
        return;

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
        {"devices", &PracticeRoom::openDevices},    {"neutral", &PracticeRoom::toggleNeutralOnly},
        {"idle", &PracticeRoom::toggleNaturalIdle}, {"screen", &PracticeRoom::openScreen},
        {"viewer", &PracticeRoom::viewerAction},    {"routes", &PracticeRoom::showMeetingPaths},
        {"signals", &PracticeRoom::openSignals},    {"withdraw", &PracticeRoom::forgetThisMac},
        {"report", &PracticeRoom::reportProblem},
    };
    if (const auto entry = entries.value(word)) {
        (this->*entry)();
    } else if (word == "custom" && !customize_->isEnabled()) {
        help_->setText("Choose an available 3D host to customize.");
    } else if (word == "custom") {
        customize_->click();
    } else if (word == "style" && dimension_->isEnabled()) {
        dimension_->setSelected(animated_ ? 0 : 1);
        changeStyle();
    } else if (word == "preview") {
        demo_->click();
    } else if (word == "camera") {
        cameraButton_->click();
    }
}

} // namespace sollerin
