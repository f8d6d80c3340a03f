/*
 * Offers the ways into a meeting as a menu and acts on the choice. Selecting a path and connecting
 * through it both go through `meetingPath`, which adds the room's busy state and freshly gathered
 * evidence to the request and hands it to `meetingRoutes_`. The launch itself is passed along as a
 * callback to `launchMeetingPath`, whose result tells the dispatcher whether the path could be
 * opened. Both requests carry the revision read just before they are sent, and their outcome is
 * explained in `help_`.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/zoom/EmbeddedRoomWindow.h"
#include "Sollerin/zoom/MeetingRoutes.h"
#include "Sollerin/zoom/ReceiverSettings.h"
#include "Sollerin/zoom/SDKPreference.h"
#include "platform/ui/Kit.h"

#include <QMenu>

namespace sollerin {
namespace {

using Evidence = MeetingRoutes::Evidence;

// The probe holds up the main thread, and a stall of a second would end a device session.
constexpr auto sdkProbeLimit = 900ms;

// The SDK counts as present only if the helper is executable and both install checks pass. Without
// the helper, neither check runs. The call evidence is read anew each time, so a result describes
// the moment of the call and should not be kept.
Evidence gatherEvidence(bool hasSDK)
{
    return {hasSDK && sdkChatInstalled() && rehearsalInstalled(), BlackHoleRoutes::callEvidence()};
}

QString prepareTitle(const QString& path, const Evidence& evidence)
{
    if (path == "zoom_sdk")
        return evidence.sdk ? "Open SDK practice" : "SDK unavailable";
    if (path == "zoom_workplace")
        return evidence.verified ? "Check both audio directions" : "Check Zoom audio setup";
    return "Open local rehearsal";
}

QString workplaceHint(const Evidence& evidence)
{
    if (!evidence.workplace)
        return "Open Zoom Workplace when you want to use this route.";
    if (!evidence.verified)
        return "In Zoom, choose BlackHole 2ch for the microphone and 16ch for the speaker. Check both directions.";
    return "Zoom is using the virtual pair. Check both directions before speaking.";
}

} // namespace

void PracticeRoom::showMeetingPaths()
{
    // Asked again here because housekeeping updates the button's enabled state only from time to
    // time, so a click can arrive after the room has become busy.
    if (routeBusy())
        return;
    auto* menu = new QMenu("Meeting path", routeButton_);
    // `popup` below returns at once, so the menu has to outlive this function and delete itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);

    const QString preferred = meetingRoutes_->preferred().id;
    for (const auto& path : MeetingRouteAdapter::installed()) {
        // The id is copied into the action, which runs long after the loop's reference to `path`
        // is gone.
        auto* item = ui::addMenuItem(menu, path.label, [this, id = path.id] { selectMeetingPath(id); });
        item->setCheckable(true);
        item->setChecked(path.id == preferred);
    }
    menu->addSeparator();
    ui::addMenuItem(menu, prepareTitle(preferred, gatherEvidence(hasSDK_)), act(&PracticeRoom::prepareMeetingPath));

    menu->addSeparator();
    if (receiver().hasPlan())
        ui::addMenuItem(menu, "Withdraw receiver setup", act(&PracticeRoom::withdrawReceiver));
    if (sdkPreference().acknowledged())
        ui::addMenuItem(menu, "Withdraw SDK preference", [this] { reviewSDKPreference("withdraw"); });
    else
        ui::addMenuItem(menu, "Review SDK preference…", [this] { reviewSDKPreference("review"); });

    menu->addSeparator();
    const Reply diagnostics = liveFeed().history().dispatch({{"action", "status"}});
    // Only an explicit true counts as logging; a reply without the field offers to enable
    // diagnostics. The same reply goes to the action, which therefore works from the state that
    // the title was based on.
    const bool logging = boolAt(diagnostics, "enabled") == true;
    ui::addMenuItem(menu, logging ? "Local diagnostics · Turn off and clear" : "Enable local diagnostics",
                    [this, diagnostics] { toggleDiagnostics(diagnostics); })
        ->setToolTip("Timing and status only. Up to 256 events on this Mac for seven days.");
    menu->popup(routeButton_->mapToGlobal(QPoint(0, routeButton_->height())));
}

void PracticeRoom::rehearseRoom()
{
    EmbeddedRoomWindow::shared().open();
}

void PracticeRoom::withdrawReceiver()
{
    receiver().withdraw();
}

void PracticeRoom::reviewSDKPreference(const QString& action)
{
    // Idleness and revision are taken at the click, not when the menu was opened.
    sdkPreference().dispatch({{"action", action}, {"revision", sdkPreference().revision()}},
                             {.installed = hasSDK_, .idle = !routeBusy()});
}

void PracticeRoom::selectMeetingPath(const QString& id)
{
    // Only a failure is explained here, since `meetingPath` has already set the help text after a
    // successful selection.
    if (!succeeded(meetingPath("meeting_route_select", {{"route", id}, {"revision", meetingRoutes_->revision()}})))
        help_->setText("Finish the current session or close the rehearsal before switching.");
}

void PracticeRoom::prepareMeetingPath()
{
    const QString id = meetingRoutes_->preferred().id;
    // This path is not connected from here. The user gets a hint on what to do in Zoom, and no
    // request is dispatched.
    if (id == "zoom_workplace")
        return help_->setText(workplaceHint(gatherEvidence(hasSDK_)));
    if (!succeeded(meetingPath("meeting_route_connect",
                               {{"route", id}, {"revision", meetingRoutes_->revision()}, {"people", 1}})))
        help_->setText("This rehearsal is unavailable. No meeting started.");
}

Reply PracticeRoom::meetingPath(const QString& action, const Json& params)
{
    const bool selecting = action == "meeting_route_select";
    // A receiver plan blocks a change of path, but not a connection through the path already
    // chosen.
    if (selecting && receiver().hasPlan())
        return refuse(Refusal::busy);
    auto reply = meetingRoutes_->dispatch(
        action, params,
        {.active = routeBusy() || EmbeddedRoomWindow::shared().isOpen(), .evidence = gatherEvidence(hasSDK_)},
        [this](const auto& path, int) { return launchMeetingPath(path.id); });
    if (!selecting || !succeeded(reply))
        return reply;

    const auto& preferred = meetingRoutes_->preferred();
    // Selecting any path but the SDK moves the room to personal chat, segment 1.
    // `launchMeetingPath` makes the opposite move, to segment 0, once the SDK has been probed.
    if (!personalChat() && preferred.id != "zoom_sdk") {
        mode_->setSelected(1);
        chooseMode();
    }
    routeButton_->setToolTip(preferred.label + " · Preference only. No meeting has started.");
    help_->setText(routeButton_->toolTip());
    return reply;
}

// Returns whether the path can be used. For Zoom Workplace that is true without anything being
// opened, and an unknown id gives false. For the SDK, the probe must report exactly the expected
// version within its time limit before the room's mode is touched.
bool PracticeRoom::launchMeetingPath(const QString& id)
{
    if (id == "local")
        return EmbeddedRoomWindow::shared().open();
    if (id != "zoom_sdk")
        return id == "zoom_workplace";
    if (probeSDK(sdkProbeLimit) != sdkVersion)
        return false;

    // Tells whether `chooseMode` has already moved the slide version on. If it went from 7 to 8,
    // no second slide is requested; if it is still 7 and no slide is ready, one is.
    const auto versionBefore = version_;
    if (personalChat()) {
        mode_->setSelected(0);
        chooseMode();
    }
    if (!ready_ && version_ == versionBefore)
        requestSlide();
    return true;
}

} // namespace sollerin
