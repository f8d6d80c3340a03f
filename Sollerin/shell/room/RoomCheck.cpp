/*
 * Takes the room through the checks that one command-line option selects, and ends the process
 * with an exit status. run picks the route: options that start with --check-room- install just the
 * practice slide, the rest go through a fixed series of scenarios, and some options then add one
 * of their own. The scenarios share room_ and leave their changes in it, so their order matters.
 * expect ends the process at the first condition that does not hold, so the code after it can
 * count on that condition.
 */
#include "Sollerin/shell/room/RoomCheck.h"

#include "Sollerin/avatar/GPUTrend.h"
#include "Sollerin/avatar/LocalPreview.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/RenderStats.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/listening/PracticeFloor.h"
#include "Sollerin/listening/PracticeSlide.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/voices/ConversationPreset.h"
#include "Sollerin/voices/HostProfiles.h"
#include "Sollerin/voices/HostProfilesPanel.h"
#include "platform/ui/Kit.h"

#include <QBuffer>

namespace sollerin {
namespace {

using Page = ControlPanel::Page;

// The room is left in states that no shut-down expects, so the process ends without one.
[[noreturn]] void finishWith(const QImage& picture)
{
    // The PNG is built in memory first, so a failed encoding skips printBytes and no partial
    // picture is written.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    std::_Exit(picture.save(&png, "PNG") && printBytes(png.data()) ? exitStatus::success : exitStatus::frameFailed);
}

bool offered(const QWidget* control)
{
    // isHidden looks at the control's own state. isVisible would also need its ancestors and
    // window to be shown, which an off-screen check cannot count on.
    return !control->isHidden() && control->isEnabled();
}

} // namespace

void RoomCheck::run(const QString& option)
{
    if (option == "--check-access-ui")
        std::_Exit(DeviceController::checkAddressingUI({.preview = true}) ? exitStatus::success
                                                                          : exitStatus::boundaryCheckFailed);

    if (option.startsWith("--check-room-")) {
        slide();
    } else {
        // The order counts: the handover scenarios end without a session or a grant, as
        // personalControls expects, and clients comes last because it switches to another profile
        // and client.
        withdrawal();
        deviceLoss(Ending::revokedThenDone);
        deviceLoss(Ending::interruptedThenStopped);
        otherChecks();
        timingPlans();
        personalControls();
        if (PortraitRenderer::available())
            profiles();
        clients();
    }
    // requestCard and stagePrompt leave their panel standing for the picture, so they run after
    // the series.
    if (option == "--check-handover-ui")
        requestCard();
    if (option == "--check-stage-prompt-ui")
        stagePrompt();
    showFixtures();

    static const QMap<QString, Page> pages{{"--check-panel-ui", Page::home},
                                           {"--check-updates-ui", Page::updates},
                                           {"--check-remove-ui", Page::uninstall}};
    // The lookup needs this guard: operator[] of a const QMap gives a default value for an unknown
    // key, so any option would open a page.
    if (pages.contains(option))
        drawer(pages[option]);
    if (option == "--check-room-controls") {
        slideAndCamera();
        printLine("Private slide, avatar, hand, mute, revocation and expiry checks passed.");
        std::_Exit(exitStatus::success);
    }
    finishWith(option == "--check-room-slide" ? room_.stage_->slide()->image()
                                              : room_.window()->content()->grab().toImage());
}

void RoomCheck::expect(bool holds, std::source_location place)
{
    if (holds)
        return;
    // place is a default argument, evaluated where expect is called, so the message names the
    // expectation that failed and not this line.
    printError(QString("Room check failed at %1:%2.").arg(QFileInfo(place.file_name()).fileName()).arg(place.line()));
    std::_Exit(exitStatus::boundaryCheckFailed);
}

bool RoomCheck::apart(std::initializer_list<const QWidget*> widgets)
{
    for (const auto* one : widgets) {
        for (const auto* other : widgets) {
            if (one != other && !one->isHidden() && !other->isHidden() &&
                ui::frameOf(one).intersects(ui::frameOf(other)))
                return false;
        }
    }
    return true;
}

bool RoomCheck::liesInside(const QWidget* widget)
{
    // geometry is in the parent's coordinates and the parent's rect starts at 0,0, so the two
    // compare directly. The widget must have a parent.
    return widget->parentWidget()->rect().contains(widget->geometry());
}

void RoomCheck::slide()
{
    expect(PracticeFloor::check());
    expect(!PracticeSlide::pixels("unknown"));
    const auto received = PracticeSlide::receive(room_.word_);
    expect(received.has_value());
    room_.install(*received);
}

void RoomCheck::otherChecks()
{
    expect(PracticeFloor::check());
    expect(checkSoloIdle());
    expect(SoloAddressing::check());
    expect(SoloReplyRequest::check());
    expect(DeviceController::checkAddressingUI({.preview = false}));
    expect(LiveVoice::checkMeetingSignals());
    expect(TimedSpeech::check());
    expect(ConversationPreset::selfTest());
    expect(!room_.timing_->isHidden());
}

void RoomCheck::timingPlans()
{
    // Lays the changes over a plan that passes unchanged, as the first case proves, so a rejection
    // comes from the changed fields. With 3.5 repeats, the phrase and pause still have their
    // accepted values.
    const auto accepts = [](const Json& changes) {
        return PracticeRoom::timingPlan(merged({{"phrase", "Oh"}, {"repeats", 5}, {"pauseMs", 1000}}, changes))
            .has_value();
    };
    expect(accepts(Json::object()));
    expect(!accepts({{"repeats", true}}));
    expect(!accepts({{"repeats", 3.5}}));
    expect(!accepts({{"repeats", 4}, {"play", true}}));
}

void RoomCheck::personalControls()
{
    expect(room_.personalChat() && !room_.showing_);
    expect(offered(room_.screenButton_) && offered(room_.quality_) && !room_.provider_->isHidden());
    expect(room_.paired_->isEnabled() && room_.pasted_->isEnabled());
    expect(room_.sample_->isHidden() && room_.local_->isHidden());
    // The line break becomes a space and the ends are trimmed. A text of 281 characters gives
    // nothing: it is dropped, not cut.
    expect(LiveVoice::excerptLine("   A short\nreply  ") == "A short reply");
    expect(!LiveVoice::excerptLine(QString(281, 'a')));
    if (!PortraitRenderer::available())
        return;

    // Ending on segment 0 leaves the room unanimated for the scenarios that follow.
    for (const int segment : {1, 0}) {
        room_.dimension_->segment(segment)->click();
        expect(room_.animated_ == (segment == 1) && room_.dimension_->selected() == segment);
        expect(!room_.dimension_->isHidden() && !room_.live_ && !room_.showing_);
    }
}

void RoomCheck::activate(const HostProfile& profile)
{
    auto& library = *room_.hostProfiles_;
    // Accepts any profile, so the outcome does not depend on what this Mac supports. The library's
    // own test is not put back.
    library.supports = [](const HostProfile&) { return true; };
    // Saving comes first, because the selection goes by id and has to find the profile.
    expect(succeeded(library.dispatch("profiles_save", profile.fields())));
    expect(succeeded(library.dispatch("profiles_select", {{"id", profile.id}})));
    expect(room_.currentProfile() == profile);
}

void RoomCheck::profiles()
{
    // profile is a copy that serves as the expected value. It changes in step with the room and is
    // compared whole, so a click that also altered the name or voice would fail.
    for (auto profile : {orla(), HostProfile{"zudiva", "Zudiva", "Zudiva", "zudiva", "2d", "michael"}}) {
        activate(profile);
        expect(room_.outcome_->text() == "Talk to " + profile.displayName &&
               room_.displayedHost() == profile.avatarHost());
        for (const int segment : {1, 0}) {
            room_.dimension_->segment(segment)->click();
            profile.style = HostProfile::styles[segment];
            expect(room_.currentProfile() == profile && room_.animated_ == (segment == 1));
            activate(profile);
            expect(textAt(room_.snapshot(), "style") == profile.style);
        }
        // A change of style by the assistant goes through the profile, and keeps its name and voice.
        profile.style = "3d";
        expect(succeeded(room_.configure({{"style", "3d"}})));
        expect(room_.currentProfile() == profile && room_.engine() == profile.engine());
        expect(succeeded(room_.configure({{"style", "2d"}})));
        room_.profilesPanel().prepare();
        expect(!room_.profilesPanel().isVisible());
    }
}

void RoomCheck::clients()
{
    room_.profile_->setCurrentIndex(1);
    room_.chooseProfile();
    room_.provider_->setCurrentIndex(1);
    room_.chooseClient();
    expect(room_.selectedClient() == ChatClient::claude && room_.paired_->title() == "Connect Claude Code…");
}

void RoomCheck::showFixtures()
{
    const auto scene = Scene::from(sceneWordOf(room_.displayedHost()));
    expect(scene.has_value());
    auto still = LocalPreview().frame(0, *scene);
    // In personal chat the renderer's portrait takes the place of the preview frame, where the
    // renderer is available.
    if (still && room_.personalChat() && PortraitRenderer::available()) {
        const auto renderer = PortraitRenderer::create(room_.displayedHost());
        expect(renderer.has_value());
        still = (*renderer)->frame({});
    }
    expect(still.has_value());
    room_.stage_->portrait()->setImage(still->scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    expect(room_.gpuTrend_->parentWidget() == room_.renderStats_->parentWidget());
    expect(liesInside(room_.gpuTrend_) && liesInside(room_.renderStats_));
    expect(apart({room_.gpuTrend_, room_.renderStats_, room_.loading_, room_.routeButton_, room_.budgetButton_,
                  room_.help_, room_.handoverHint_}));

    room_.renderStats_->refresh(
        1080, 60, 58.74, {{"voiceInMs", 1340}, {"pauseMs", 280}, {"asrMs", 112}, {"chatMs", 735}, {"voiceMs", 67}});
    room_.gpuTrend_->refresh({21, 18, 24, 31, 38, 28, 21, 24, 35, 40, 52, 55, 47, 45, 38,
                              42, 60, 65, 57, 45, 43, 35, 31, 37, 44, 48, 35, 29, 25, 32},
                             false, "Preview fixture", "Synthetic rendering check");
}

void RoomCheck::drawer(Page page)
{
    // The full build's room has no drawer, but can still check it.
    if (!room_.drawer_)
        room_.mountDrawer();
    expect(!room_.devices_->isOn() && !room_.live_);
    // showPanel takes the page's word, so the expectations below also cover the way from the word
    // back to the page.
    room_.showPanel(ControlPanel::pageWords.word(page));

    const auto frame = ui::frameOf(room_.drawer_);
    expect(!room_.drawer_->isHidden() && room_.drawer_->page() == page);
    expect(frame.left() == 0 && frame.right() < 686 && liesInside(room_.drawer_));
}

void RoomCheck::slideAndCamera()
{
    const auto* stage = room_.stage_;
    // slide() has put the slide up. The first click swaps it for the portrait, the camera button
    // hides the portrait, and the last click brings the slide back alone.
    room_.slideButton_->click();
    expect(stage->slide()->isHidden() && !stage->portrait()->isHidden());
    room_.cameraButton_->click();
    expect(stage->portrait()->isHidden());
    room_.slideButton_->click();
    expect(!stage->slide()->isHidden() && stage->portrait()->isHidden() && !room_.live_);
}

} // namespace sollerin
