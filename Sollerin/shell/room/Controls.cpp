/*
 * Brings the room's window into line with its state: which controls show, which can be used, and
 * what the status line and the resting texts say. updateControls is the full pass, and idle()
 * clears away a conversation and then runs it. Status texts go through showStatus or showProblem,
 * which record in statusReportsProblem_ whether a problem is on display, so that the periodic
 * title refresh does not overwrite it.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/GPUTrend.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/RenderStats.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/shell/StatusItem.h"
#include "Sollerin/voices/HostProfiles.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

QString styleName(bool animated)
{
    return animated ? "Live 3D" : "Live 2D";
}

void setItemTitle(ui::PopUp* list, LocalHost host, const QString& title)
{
    // The enum value serves as the list position, so the entries must stand in the order of
    // LocalHost. Unchanged titles are left alone because this is called repeatedly.
    const int index = std::to_underlying(host);
    if (list->itemText(index) != title)
        list->setItemText(index, title);
}

} // namespace

void PracticeRoom::updateControls()
{
    refreshCameraOverlay();
    updateTopBar();
    updateHostTitles();
    updateStageRow();
    updateChoices();
    for (auto* stage : stages())
        stage->arrange({.slide = showing_, .video = video_});
    updateStatusLine();
    // Comes after updateStatusLine so that the device route replaces the general status text, not
    // the other way round.
    if (devices_->isOn())
        updateForDevices();
    configureRigs();
    renderHandoff();
}

void PracticeRoom::updateTopBar()
{
    const bool personal = personalChat();
    const bool presenting = settings_.personalPresentation;
    // The conversation and the devices both depend on these choices, so the pickers stay locked
    // until neither is running.
    const bool free = !live_ && !devices_->isOn();

    mode_->setEnabled(free && !presenting);
    profile_->setEnabled(free);
    quality_->setVisible(personal);
    quality_->setEnabled(free);
    for (auto* button : {gpuButton_, budgetButton_})
        button->setVisible(personal && !presenting);
    for (auto* button : {signalsButton_, profilesButton_})
        button->setVisible(personal && settings_.practiceOnly && !presenting);

    routeButton_->setVisible(!presenting);
    routeButton_->setEnabled(!routeBusy());
    ui::setFrame(routeButton_, {personal ? 330.0 : 497.0, 40, 138, 37});
    placeStatusLine();
}

void PracticeRoom::placeStatusLine()
{
    // The line must end before the route button. In personal chat it reaches 17 + 311 = 328 with
    // the button at 330; otherwise 17 + 473 = 490 with the button at 497. When presenting, the
    // button is hidden and the wider line fits in personal chat too.
    const double width = personalChat() && !settings_.personalPresentation ? 311 : 473;
    // Two lines reach up to the graphs, which leaves them room at the normal size.
    if (loading_->wordWrap())
        ui::setFrame(loading_, {17, 44, width, 34});
    else
        ui::setFrame(loading_, {17, 47, width, 23});
}

void PracticeRoom::updateHostTitles()
{
    if (!personalChat()) {
        setItemTitle(profile_, LocalHost::divu, "Divu  ·  Samantha");
        setItemTitle(profile_, LocalHost::zudiva, "Zudiva  ·  Daniel");
        return;
    }
    if (!AvatarStage::available())
        return;

    const auto active = currentProfile();
    for (const auto host : localHostWords.cases()) {
        // An active profile takes over the entry of the host whose avatar it uses. The other entry
        // keeps its own name and the voice it would resolve to now.
        const bool replaced = active && active->avatarHost() == host;
        const QString voice = replaced ? capitalized(active->voice)
                                       : labelOf(resolved(voiceEngineChoice(host)), host, selectedVoice(host));
        setItemTitle(profile_, host, (replaced ? active->displayName : nameOf(host)) + "  ·  " + voice);
    }
}

// What "automatic" means changes with the machine's load, so the titles are looked at again while the room rests.
void PracticeRoom::refreshIdleTitles()
{
    // A failed drawing or rig, or a rig still being prepared, has its own message in the status
    // line, so nothing is refreshed in those cases.
    const bool resting = personalChat() && !devices_->isOn() && !live_ && !failedDrawing_ && !failedRig_;
    if (!resting || !engineReady() || (wantsRig() && !stage_->rigReady()))
        return;
    updateHostTitles();
    // The titles above are renewed even while a problem is shown; only the status line is left as
    // it is.
    if (!statusReportsProblem_) {
        const bool automatic = AvatarQuality::shared().settings().automatic;
        showStatus(displayName() + "    ·    " + styleName(animated_) + "    ·    " + (automatic ? "Auto" : "Manual"));
    }
}

void PracticeRoom::updateStageRow()
{
    const bool personal = personalChat();
    const bool free = !live_ && !devices_->isOn();

    slideButton_->setVisible(!personal);
    slideButton_->setEnabled(ready_);
    slideButton_->setTitle(showing_ ? "Hide slide" : "Show slide");
    refresh_->setVisible(!personal);
    refresh_->setEnabled(ready_ && !live_);
    cameraButton_->setTitle(video_ ? "Pause avatar" : "Show avatar");

    for (auto* control : std::initializer_list<QWidget*>{dimension_, customize_, demo_})
        control->setVisible(personal && AvatarStage::available());
    // Changing the dimension goes further than the other controls in this row: a feed, a waiting
    // handoff or a pending profile blocks it as well.
    dimension_->setEnabled(free && !feedActive() && !pendingHandoff_ && !hostProfiles_->pending());
    dimension_->setSelected(shows3D() ? 1 : 0);
    customize_->setEnabled(free && (wantsDrawing() || wantsRig()));
    customize_->setToolTip(wantsDrawing() ? "Adjust speech, movement and framing." : "Edit your 3D character.");
    // isHidden() reads the visibility set by the loop above, so that loop has to run first.
    demo_->setEnabled(free && !demo_->isHidden() && !settings_.personalPresentation && voiceUsable() &&
                      (!wantsRig() || stage_->rigReady()));
}

void PracticeRoom::updateChoices()
{
    const bool presenting = settings_.personalPresentation;
    const bool canSpeak = voiceUsable();

    for (auto* button : {local_, sample_})
        button->setEnabled(canSpeak && ready_ && !live_);
    // Pairing may go ahead with devices on once they are ready, whereas a pasted question needs
    // them off.
    paired_->setEnabled(canSpeak && !live_ && LiveVoice::available() && (!devices_->isOn() || devices_->ready()));
    // Outside a presentation the title comes from showRestingTexts. idle() calls that before
    // updateControls, so this one wins when presenting.
    if (presenting)
        paired_->setTitle("Connect for Zoom demo…");
    pasted_->setEnabled(canSpeak && !live_ && !presenting && !devices_->isOn());
    timing_->setVisible(personalChat() && !live_ && !presenting);
    timing_->setEnabled(canSpeak && timingAvailable());
}

// The first matching case wins, so the order matters. A failed drawing is tested before a failed
// rig, because the rig's message promises Live 2D as the fallback. Outside personal chat, if the
// room is not ready and the voice is usable, no case applies and the previous text stays.
void PracticeRoom::updateStatusLine()
{
    const bool animates = personalChat() && AvatarStage::available();
    if (animates && wantsRig() && !stage_->rigReady())
        showStatus("Preparing your 3D character on this Mac…");
    else if (animates && (failedDrawing_ || (!animated_ && !PortraitRenderer::available())))
        showProblem("Live 2D unavailable. Basic portrait only. Select Live 2D to retry.");
    else if (animates && failedRig_)
        showProblem("3D unavailable. Using Live 2D. Choose Live 3D to retry.");
    else if (!voiceUsable())
        showProblem("Selected voice or avatar unavailable. Check Voice & quality or choose another profile.");
    else if (animates)
        showStatus(displayName() + "    ·    " + styleName(animated_) + "    ·    Local GPU and voice");
    else if (personalChat() && LiveVoice::available())
        showStatus(displayName() + "    ·    Local animation and voice    ·    No meeting required");
    else if (personalChat())
        showProblem("Local chat helper unavailable.");
    else if (ready_)
        showStatus("Participant view   ·   Local video check passed   ·   640 × 360");
}

void PracticeRoom::showStatus(const QString& text)
{
    statusReportsProblem_ = false;
    loading_->setText(text);
    // A line break in the text selects the two-line layout. This has to be set before
    // placeStatusLine, which reads it, and the cut is measured only after the frame is in place.
    loading_->setWordWrap(text.contains('\n'));
    placeStatusLine();
    // The line is narrow, and a long sentence is cut.
    const bool cut = !loading_->wordWrap() && ui::textWidth(text, loading_->font()) > ui::frameOf(loading_).width();
    loading_->setToolTip(cut ? text : QString());
}

void PracticeRoom::showProblem(const QString& text)
{
    showStatus(text);
    // Set after showStatus, which clears the flag.
    statusReportsProblem_ = true;
}

void PracticeRoom::updateForDevices()
{
    if (devices_->ready()) {
        const auto active = devices_->active();
        const bool solo = devices_->canSkipReview() || (live_ && live_->directZoom());
        const QString input = active.contains(DeviceSelection::speaker) ? "Virtual Speaker" : "Mac mic";
        const QString virtualMic = solo ? "Virtual Mic · Solo" : "Virtual Mic · Send once";
        const QString replies = active.contains(DeviceSelection::mic) ? virtualMic : "Mac speakers";
        const QString route = "Input   ·   " + input + "       /       Replies   ·   " + replies;
        // Where the line is too narrow for the whole route, each half takes a line of its own instead of being cut.
        const bool fits = ui::textWidth(route, loading_->font()) <= ui::frameOf(loading_).width();
        showStatus(fits ? route : "Input   ·   " + input + "\nReplies   ·   " + replies);
    }
    // The texts below are for a room that is waiting; during a conversation they are left alone.
    if (live_)
        return;

    help_->setText(
        "Select the enabled devices in your other app. All apps using the virtual speaker contribute audio during Listening. Open Devices to stop sharing.");
    if (pendingHandoff_) {
        const QString client = title(pendingHandoff_->client);
        outcome_->setText("Waiting for " + client);
        note_->setText("The signed chat can start one private conversation. No further button press is needed.");
        detail_->setText("The handover expires in 90 seconds if the chat does not connect.");
        help_->setText("Ready for one signed " + client +
                       " connection within 90 seconds. Withdraw Consent stops sharing.");
    }
}

// Returns the room to rest from any state. What belonged to the conversation is dropped first,
// then the controls, stages and graphs are drawn from what is left.
void PracticeRoom::idle()
{
    voiceTiming_.clear();
    // Ownership of the Mac outlasts this call only if no conversation was present and the owner's
    // client is still the selected one. The test needs the old live_, so it must come before the
    // reset below.
    if (live_ || !macOwner_ || macOwner_->handoffClient() != selectedClientWord()) {
        macOwner_.reset();
        macRemembered_ = false;
    }
    resetMacRequest();
    localStageOwner_.reset();
    screenWithdrawn_ = false;
    dismissedFor_.reset();
    setLiveGrant(std::nullopt);
    pairedController_.reset();
    zoomMicApproval_->revoke();
    live_.reset();
    requestedLiveProfile_.reset();
    signalPairing_.reset();
    previewEngine_.reset();
    pairedProfileSession_ = false;

    // Done before any text is written, so that a restored profile is already reflected in
    // displayName().
    if (canEditPersonalChat() && !settings_.checkingRoom)
        hostProfiles_->restoreIfAvailable();
    updateMenu();

    // Resting texts go first because updateControls may replace some of them, for instance with
    // the notice of a waiting handoff.
    showRestingControls();
    for (auto* stage : stages())
        stage->status(std::nullopt, displayName());
    updateControls();
    refreshGraph();
}

// The voice test and personal chat have separate sets of buttons; exactly one set is shown,
// according to the mode.
void PracticeRoom::showRestingControls()
{
    primary_->hide();
    stop_->hide();
    for (auto* control : {sample_, local_})
        control->setVisible(!personalChat());
    for (auto* control : std::initializer_list<QWidget*>{provider_, paired_, pasted_})
        control->setVisible(personalChat());
    showRestingTexts();
}

void PracticeRoom::showRestingTexts()
{
    sound_->setText("Microphone off");
    sound_->setColor(ui::color::muted);

    if (!personalChat()) {
        const QString host = nameOf(displayedHost());
        progress_->setText("VOICE TEST    /    TWO TURNS");
        outcome_->setText("Choose how to ask");
        note_->setText("Try two generated questions or ask " + host +
                       " yourself. Both tests use the speech model on this Mac.");
        detail_->setText("For an open conversation with ChatGPT or Claude, choose Personal chat above.");
        help_->setText("Try “" + host + ", what is the word on the slide?” Then ask “" + host +
                       ", can you spell it?” Allow each reply once. Escape stops the test.");
        return;
    }

    const auto& chat = *personalSettings_;
    const QString client = title(selectedClient());
    // Promises natural conversation only when nothing narrows it: with reviewAll set or devices
    // on, the stricter wording about addressed or confirmed questions is shown instead.
    const bool natural = chat.ongoing() && chat.natural() && !chat.reviewAll() && !devices_->isOn();
    // Under either condition the fixed limit of 30 minutes or 30 replies is stated in place of the
    // chat's own description.
    const bool limited = devices_->isOn() || settings_.personalPresentation;
    progress_->setText("PERSONAL CHAT");
    outcome_->setText("Talk to " + displayName());
    note_->setText(
        natural
            ? "Natural conversation. No wake name needed when alone. Final speech, including asides, can go to your chat as text."
            : "Questions you address or confirm go to your paired chat. Your Mac recognizes speech locally.");
    detail_->setText(limited ? "Up to 30 minutes or 30 replies. Device limits still apply."
                             : chat.sessionDescription());
    paired_->setTitle("Connect " + client + "…");
    help_->setText(
        "Ask " + client +
        " to connect to this Mac. The handover request appears here in the main window. Your assistant processes text online.");
}

void PracticeRoom::refreshGraph()
{
    auto& quality = AvatarQuality::shared();
    const auto decision = quality.decision();
    const bool measuring = previewReady();
    // Without a ready preview the trend is empty and the height is absent, so old measurements are
    // not drawn as current. Voice timings are passed in both cases; idle() empties them before it
    // calls this.
    gpuTrend_->refresh(measuring ? quality.trend() : std::vector<int>(), !video_ || !personalChat(),
                       label(decision.tier), AvatarQuality::reasonTitle(decision.reason));
    renderStats_->refresh(measuring ? std::optional(height(decision.tier)) : std::nullopt, hz(decision.tier),
                          previewFPS(), voiceTiming_);
}

} // namespace sollerin
