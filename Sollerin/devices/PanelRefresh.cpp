/*
 * Derives the whole panel from the current state: what is visible, enabled and said. `refresh`
 * runs the parts in a fixed order, because later ones read what earlier ones store: the
 * permissions, then the check boxes, then `shownChoice_`, then `routeAvailable_`. `shownChoice_`
 * records the terms on screen and is what a handover later compares itself with. Status messages
 * overwrite each other, so the last one written wins.
 */
#include "Sollerin/devices/DeviceController.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/devices/HandoffScope.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/ui/Kit.h"

namespace sollerin {

void DeviceController::refresh()
{
    auto& panel = *panel_;
    panel.summary->setVisible(proposing());
    panel.advanced->setVisible(!proposing());
    // Both are stored before the parts run: these dereference `lastAccess_` and `lastInput_`, and
    // so use one reading of the permissions throughout. `checkSetup` later compares fresh readings
    // with the stored ones to find a change.
    lastAccess_ = trusted();
    lastInput_ = microphone();
    refreshSetupButtons();
    refreshSoloOptions();
    refreshDevices();
    refreshScope();

    // Running devices count as having no hindrance, but `routeAvailable_` still becomes false for
    // them, which keeps publish and handover disabled.
    const auto hindrance = isOn() ? std::nullopt : obstacle();
    routeAvailable_ = !isOn() && !hindrance && !panel.selected().isEmpty();
    panel.publish->setEnabled(routeAvailable_ && !proposing() && !preflight_.waiting());
    if (isOn()) {
        panel.headline->setText(ready_ ? QString("%1 active").arg(active_.count()) : "Starting…");
    } else {
        panel.headline->setText("Off");
        showStatus(hindrance ? *hindrance : readyStatus());
    }
    // After the general status, so that a message on a permission or a wait can replace it.
    refreshHandover();

    // Without the sheet there is no button to point at; `close` sends the null itself.
    if (panelOpen())
        notify(handoverAttention, panel.handover->isEnabled() ? panel.handover : nullptr);
}

void DeviceController::showStatus(const QString& text)
{
    panel_->status->setText(text);
}

bool DeviceController::soloChosen() const
{
    // A disabled box may keep its tick, for instance while devices run, so the tick alone isn't
    // enough.
    return panel_->solo->isEnabled() && panel_->solo->isChecked();
}

void DeviceController::refreshSetupButtons()
{
    auto& panel = *panel_;
    const bool offersControl = proposing() && proposed_->keepOpen;
    // Stays true during the wait even if access has just come, so the setup button doesn't vanish
    // before the recheck settles it.
    const bool needsAccess = offersControl && (!*lastAccess_ || preflight_.waitingForAccessibility());
    // Denied can be changed by the user in the settings; a restricted microphone gets a message
    // about the administrator instead.
    const bool needsMicrophone = proposing() && lastInput_ == PermissionStatus::denied;
    const bool troubleshooting = accessAttempt_.asked && needsAccess && !needsMicrophone;

    panel.options->setEnabled(!preflight_.inProgress());
    panel.requestControl->setVisible(offersControl);
    panel.requestControl->setEnabled(offersControl && !preflight_.waiting());
    panel.accessSetup->setVisible(needsAccess);
    panel.accessSetup->setTitle(accessAttempt_.asked ? "Recheck access" : "Set up Accessibility…");
    ui::setFrame(panel.accessSetup, {165, 8, troubleshooting ? 166.0 : 190.0, 34});
    panel.micSettings->setVisible(needsMicrophone);
    panel.openAccess->setVisible(troubleshooting);
    panel.showInstalled->setVisible(troubleshooting);
    for (auto* button : {panel.accessSetup, panel.openAccess, panel.showInstalled})
        button->setEnabled(!preflight_.waiting());

    panel.done->setTitle(proposing() ? "Cancel" : "Done");
    panel.done->setKeyEquivalent(proposing() ? Qt::Key_Escape : Qt::Key_Return);
}

void DeviceController::refreshSoloOptions()
{
    auto& panel = *panel_;
    // `contains` asks for the whole of `audio`; the test in `obstacle` uses `intersects`, where
    // one part of it is enough. A mic without a speaker therefore offers no Zoom pair but still
    // needs its audio devices.
    const bool pair = panel.showsCompatibility() && panel.selected().contains(DeviceSelection::audio);
    panel.checkedZoom->setVisible(pair);
    panel.checkedZoom->setEnabled(pair && !isOn());
    // The boxes depend on each other from here down: without the pair this tick goes, then solo is
    // disabled and loses its tick, and then `soloChosen` is false for the remaining controls.
    // Another order would leave some of them a refresh behind.
    if (!pair)
        panel.checkedZoom->setChecked(false);

    const bool offered = panel.checkedZoom->isChecked();
    panel.solo->setEnabled(offered && !isOn() && !reviewAll());
    if (!isOn() && !panel.solo->isEnabled())
        panel.solo->setChecked(false);
    for (auto* control : std::initializer_list<QWidget*>{panel.solo, panel.addressTitle, panel.idleTitle})
        control->setVisible(offered);
    for (auto* control :
         std::initializer_list<QWidget*>{panel.keepOpen, panel.addressPicker, panel.idlePicker, panel.remember}) {
        control->setVisible(offered);
        control->setEnabled(soloChosen());
    }
    const bool contextual = offered && panel.selectedAddress().mode == SoloAddressing::Mode::contextual;
    panel.dyad->setVisible(contextual);
    panel.dyad->setEnabled(contextual && soloChosen());

    if (isOn())
        return;
    // The wish itself is dropped, not only the tick, so that it doesn't return with the next pair.
    if (!pair || reviewAll())
        preferOpen_ = false;
    panel.keepOpen->setChecked(soloChosen() && preferOpen_);
}

void DeviceController::refreshDevices()
{
    auto& panel = *panel_;
    const bool compatibility = panel.showsCompatibility();
    panel.outputRoute->setEnabled(!isOn());
    panel.routeHelp->setText(
        compatibility
            ? "Use the Sollerin Live scene in OBS. This Mac sends only the labeled avatar to local PipeWire clients. BlackHole and OBS stay installed when you stop."
            : "Live 2D and Live 3D feed the Sollerin™ Webcam directly. Choose Mic and Speaker independently. Use Screen for slides.");
    for (const auto& each : panel.switches) {
        each.box->setEnabled(!isOn());
        each.box->setTitle(compatibility ? each.compatibilityTitle : each.nativeTitle);
    }

    panel.enable->setVisible(!compatibility);
    panel.enable->setEnabled(!isOn() && !compatibility && DeviceInstallation::cameraInstalled());
    panel.test->setEnabled(!isOn());
    panel.withdraw->setEnabled(isOn() || preflight_.waiting());
}

void DeviceController::refreshScope()
{
    auto& panel = *panel_;
    // Emptied first: in the branches that don't reach `showScope` there are then no shown terms,
    // and nothing can be handed over.
    shownChoice_.reset();
    // The client's name doubles as the condition. It is absent while devices run, without solo or
    // a proposal, and while every question is reviewed.
    const auto asking = !isOn() && (proposing() || soloChosen()) && !reviewAll() ? client() : std::nullopt;

    // A proposal also needs an identity to name; ordinary solo does with a default one. A proposal
    // that fails this gets the text asking for a new handover.
    if (isOn())
        panel.scope->setText(
            "Only your selected devices are active. Stop & revoke ends this device session and its conversation. Mute the AI participant separately in your meeting app.");
    else if (asking && (!proposing() || identity()))
        showScope(*asking, identity().value_or(Identity()));
    else if (proposing())
        panel.scope->setText(
            "The selected chat or review settings changed. Close this setup and request a new handover.");
    else
        panel.scope->setText(
            "I have permission to share only the selected media and send addressed questions to my paired chat. I’ll start listening manually. Automatic listening requires the verified solo audio pair and a local assistant. Meeting controls stay with me.");

    // The button's accessible description repeats the consent, so that a screen reader can give
    // the same terms that are on screen.
    QStringList spoken{panel.scope->text()};
    if (proposing()) {
        spoken << panel.heading->text() << panel.duration->text();
        for (const auto* row : panel.summaryRows)
            spoken << row->text();
    }
    panel.handover->setAccessibleDescription(spoken.join(' '));
}

void DeviceController::showScope(const QString& client, const Identity& identity)
{
    auto& panel = *panel_;
    const auto selection = sheetSelection();
    const QString interruption = interruptionMode();
    // No tick is passed without a proposal, so Zoom control then follows the permission. In a
    // proposal the tick counts even while access is still missing.
    const HandoffScope scope(
        {.client = client,
         .contextual = selection.address.mode == SoloAddressing::Mode::contextual,
         .keepOpen = selection.keepOpen,
         .accessibility = *lastAccess_,
         .webcam = selection.devices.contains(DeviceSelection::webcam),
         .showAgent = identity.showAgent,
         .showModel = identity.showModel,
         .remember = selection.remember,
         .dyad = selection.address.soloDyadHint,
         .idle = selection.idle,
         .interruptionMode = interruption,
         .requestControl = proposing() ? std::optional(panel.requestControl->isChecked()) : std::nullopt,
         .askedBefore = accessAttempt_.asked});
    // Recorded for both forms of the sheet, before the early return. It takes `scope.zoomControl`,
    // the value the wording was made from, so that the text and the later grant agree.
    shownChoice_ = SheetChoice{selection, client, scope.zoomControl, identity, interruption};
    if (!proposing())
        return panel.scope->setText(scope.text);

    panel.heading->setText(identity.name + "  ·  " + client);
    panel.heading->setToolTip(panel.heading->text());
    panel.duration->setText(scope.duration);
    panel.summaryRows[DevicePanel::audioRow]->setText(scope.audio);
    panel.summaryRows[DevicePanel::speechRow]->setText(scope.speech);
    panel.summaryRows[DevicePanel::cameraRow]->setText(scope.camera);
    panel.summaryRows[DevicePanel::receiverRow]->setText(scope.receiver);
    panel.scope->setText(HandoffScope::confirmation);
}

// Returns the first hindrance found, so the order sets which message the user sees. The test for
// the conversation comes before the devices, and the avatar, needed on both routes, comes last. An
// empty result says nothing of the permissions, which `refreshHandover` handles.
std::optional<QString> DeviceController::obstacle() const
{
    const bool webcam = panel_->selected().contains(DeviceSelection::webcam);
    const bool audio = panel_->selected().intersects(DeviceSelection::audio);
    if (!canStart || !canStart())
        return "End the current conversation and choose Personal chat before starting devices.";

    if (panel_->showsCompatibility()) {
        if (webcam && !LiveAvatarOutput::available())
            return "The component that shares frames with OBS is unavailable. No physical camera will be used.";
        if (audio && !BlackHoleAudioBus::available())
            return "Both BlackHole devices must be at 48 kHz and separate from Mac defaults.";
    } else {
        if (!DeviceInstallation::team())
            return "Local preview is available. To use native devices, install the signed app in Applications and enable the components in macOS.";
        if (webcam && !DeviceInstallation::cameraInstalled())
            return "Install the signed webcam extension with the Sollerin™ installer.";
        if (audio && !DeviceInstallation::audioInstalled())
            return "The audio driver is missing or unavailable. Check the signed installer and restart your Mac when convenient.";
    }
    if (webcam && !avatarAvailable())
        return "Show a Live 2D or Live 3D avatar before starting your webcam.";
    return std::nullopt;
}

QString DeviceController::readyStatus() const
{
    const auto& panel = *panel_;
    // In a proposal this follows the tick and may be true before access is granted; hence the two
    // messages for it below.
    const bool zoomControl = shownChoice_ && shownChoice_->zoomControl;
    if (proposing()) {
        if (zoomControl && *lastAccess_)
            return "Accessibility is on. Verify the AI mic in Zoom before speaking. Mute when you stop.";
        if (zoomControl)
            return "Enable Sollerin in Privacy & Security → Accessibility when asked. Uncheck mic control to use Zoom mute yourself.";
        // Here the box is unticked. It is mentioned only with a mic kept open, as it is hidden
        // otherwise.
        if (shownChoice_ && proposed_->keepOpen)
            return "Zoom mute stays manual. You can hand over now. Choose AI mic control only if you want to set up Accessibility.";
        return "Your chat cannot change the Zoom mic in this setup.";
    }
    if (soloChosen()) {
        if (zoomControl)
            return "Other apps on this route may be heard. Mute on stop. Allow devices only keeps Zoom controls manual.";
        return panel.keepOpen->isChecked()
                   ? panel.keepOpen->toolTip()
                   : "Check permission and unmute for each reply. Muting between replies can add a short delay.";
    }

    const bool compatibility = panel.showsCompatibility();
    const QString speaker = compatibility ? "BlackHole 16ch" : "Sollerin™ Speaker";
    const QString mic = compatibility ? "BlackHole 2ch" : "Sollerin™ Mic";
    // Each half is chosen separately: with only the virtual mic selected, questions use the Mac
    // microphone and replies the virtual mic.
    QString routes = "Questions use " +
                     (panel.selected().contains(DeviceSelection::speaker) ? speaker : "Mac microphone") +
                     ". Replies use " + (panel.selected().contains(DeviceSelection::mic) ? mic : "Mac speakers") + ".";
    if (!panel.solo->isHidden() && reviewAll())
        return routes + " Review every question is on in Voice & quality.";
    if (!panel.checkedZoom->isHidden())
        return routes +
               " If Zoom reports both devices together, verify its selections and confirm your audio test above.";
    return routes;
}

void DeviceController::refreshHandover()
{
    // `offered` leaves the microphone permission aside. If that is denied, the button stays
    // disabled but the switch below still explains why.
    const bool offered = routeAvailable_ && shownChoice_ && !preflight_.inProgress() &&
                         isOneOf(shownChoice_->interruptionMode, "off", "natural", "command");
    panel_->handover->setEnabled(offered &&
                                 isOneOf(lastInput_, PermissionStatus::authorized, PermissionStatus::notDetermined));

    // A wait makes `offered` false, so the return below leaves these messages standing.
    if (routeAvailable_ && preflight_.waitingForAccessibility())
        showStatus(accessWaitingMessage());
    if (routeAvailable_ && preflight_.waiting())
        showStatus(QString("Waiting for macOS microphone access for BlackHole 16ch. ") +
                   (proposing() ? "Cancel" : "Stop & revoke") + " to leave devices off.");
    if (!offered)
        return;

    const bool needsAccess = shownChoice_->zoomControl && !*lastAccess_;
    switch (*lastInput_) {
    case PermissionStatus::authorized:
        // If access was already asked for, this replaces the ready text; otherwise the authorized
        // case keeps what `refresh` wrote.
        if (proposing() && needsAccess && accessAttempt_.asked)
            showStatus(
                "Access unverified. If already on, check the installed copy via Show app. Hand over rechecks for 90s. Uncheck AI mic control for manual mute.");
        return;
    case PermissionStatus::restricted:
        return showStatus(
            "Microphone access is restricted on this Mac. Check with the Mac administrator. No devices started.");
    case PermissionStatus::denied:
        return showStatus(
            "Open Microphone settings and enable Sollerin for BlackHole 16ch. Devices stay off until handover.");
    // This state leaves the button enabled, because `handOver` itself puts the question.
    case PermissionStatus::notDetermined:
        return showStatus(
            needsAccess && !accessAttempt_.asked
                ? "Hand over asks for Microphone (BlackHole 16ch), then Accessibility. Enable only Sollerin. Uncheck mic control to manage mute yourself."
                : "Hand over asks for Microphone to read BlackHole 16ch. Your physical mic stays off. Other apps using 2ch could be heard.");
    }
}

} // namespace sollerin
