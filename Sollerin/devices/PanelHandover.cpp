/*
 * Carries a handover from the button to running devices. `handOver` settles the microphone,
 * `checkControlAccess` settles Accessibility, and `commitHandover` starts the devices and asks for
 * the grant. Between the steps the user may change the setup, so `handoverTarget` rebuilds the
 * choice from the current state each time, and it must equal the one consented to. While the sheet
 * is open and the devices are off, `checkSetup` polls the permissions and ends or completes an
 * Accessibility wait.
 */
#include "Sollerin/devices/DeviceController.h"

#include "Sollerin/devices/DevicePanel.h"
#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "platform/ui/FileManager.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto setupWatchInterval = 600ms;

} // namespace

bool DeviceController::trusted()
{
    return permissionStatus(Permission::accessibility) == PermissionStatus::authorized;
}

PermissionStatus DeviceController::microphone()
{
    return permissionStatus(Permission::microphone);
}

void DeviceController::showProposal(const std::optional<Selection>& selection)
{
    // A stage that no longer matches the panel, or has no chat or identity to name, is dropped,
    // and the sheet opens with its ordinary controls.
    const bool suitable = selection && selection->canBeHandedOver() && selection->devices == panel_->selected() &&
                          panel_->showsCompatibility() && !reviewAll() && client() && identity();
    proposed_ = suitable ? selection : std::nullopt;
}

// The room still names the chat and describes the AI participant as the panel showed them.
bool DeviceController::sameIdentity(const SheetChoice& choice) const
{
    return choice.client == client() && choice.identity == identity().value_or(Identity()) &&
           choice.interruptionMode == interruptionMode();
}

bool DeviceController::permitted(const SheetChoice& choice) const
{
    return microphone() == PermissionStatus::authorized && (!choice.zoomControl || trusted());
}

// Nothing is returned unless the selection, identity and control still agree with `shownChoice_`
// and a verified audio pair exists. Callers compare the result with an earlier one, so routes and
// peer are part of it and a change of audio pair counts as a change of choice.
std::optional<DeviceController::Handoff> DeviceController::handoverTarget() const
{
    if (!panelOpen() || isOn() || !routeAvailable_ || !shownChoice_)
        return std::nullopt;

    const auto& selection = shownChoice_->selection;
    // Must follow the same rule as `controlsZoom`: a proposal goes by the tick, otherwise the
    // permission decides. With no proposal and an open mic, access granted since the last refresh
    // makes this true against a stored false, and there is no target until the next refresh.
    const bool zoomControl = selection.keepOpen && (proposed_ ? panel_->requestControl->isChecked() : trusted());
    const bool asShown = selection == sheetSelection() && selection.devices == panel_->selected() &&
                         panel_->showsCompatibility() && sameIdentity(*shownChoice_) &&
                         zoomControl == shownChoice_->zoomControl;
    if (!asShown || !selection.canBeHandedOver() || reviewAll() || !canStart || !canStart())
        return std::nullopt;

    const auto routes = BlackHoleRoutes::current();
    const auto peer = routes ? routes->verifiedZoomDuplexPeer() : std::nullopt;
    return peer ? std::optional(Handoff{*shownChoice_, *routes, *peer}) : std::nullopt;
}

void DeviceController::handOver()
{
    if (preflight_.inProgress() || !panel_->handover->isEnabled() || !panelOpen() || !shownChoice_)
        return;
    // A copy, because `refresh` resets and rebuilds `shownChoice_`; comparing the member with
    // itself would prove nothing.
    const auto consentedTo = *shownChoice_;
    invalidateAssistantReview();
    notify(revokeHandoff);
    refresh();

    const auto target = panel_->handover->isEnabled() && shownChoice_ == consentedTo ? handoverTarget() : std::nullopt;
    if (!target)
        return showStatus("The setup changed or Zoom isn’t using the verified audio pair. Review your selections.");

    using enum HandoffPreflight<Handoff>::Decision;
    const auto decision = preflight_.start(*target, microphone(), uptime());
    if (decision == ready)
        return checkControlAccess(*target);
    // Shows the wait, with the button disabled, before macOS is asked; for a blocked decision it
    // brings the status up to date.
    refresh();
    if (decision == request) {
        requestPermission(Permission::microphone, lifetime_.guard([this, id = preflight_.id(), target](bool allowed) {
            finishHandover(id, *target, allowed);
        }));
    }
}

void DeviceController::finishHandover(const QUuid& id, const Handoff& target, bool allowed)
{
    // An answer to a wait that was cancelled or replaced stops here without touching the panel.
    if (!preflight_.matches(id))
        return;
    refresh();
    const bool unchanged = preflight_.finish({id, allowed, microphone()}, handoverTarget(), uptime());
    // With the wait over, this can enable the button again, which `checkControlAccess` requires.
    // It also comes before the messages, as `refresh` overwrites the status.
    refresh();
    if (unchanged)
        checkControlAccess(target);
    else if (microphone() == PermissionStatus::authorized)
        showStatus("The setup changed or timed out. No devices started.");
    else
        showStatus("Microphone access was not granted. Devices remain off.");
}

void DeviceController::checkControlAccess(const Handoff& target)
{
    if (!panel_->handover->isEnabled() || handoverTarget() != target || microphone() != PermissionStatus::authorized)
        return;
    if (permitted(target.choice))
        return commitHandover(target);
    // The microphone is granted here, so only Accessibility can be lacking, and only a proposal
    // waits for it.
    if (!proposing() || !preflight_.awaitAccessibility(target, uptime()))
        return;

    accessAttempt_.expired = false;
    watchSetup();
    refresh();
    requestAccessibility();
}

void DeviceController::requestAccessibility()
{
    // `shouldPrompt` is tested last because it marks the prompt as used.
    if (!panelOpen() || isOn() || !accessAttempt_.shouldPrompt(trusted()))
        return checkSetup(Recheck::forced);
    defaults_.set(accessPromptKey, true);
    refresh();
    requestPermission(Permission::accessibility, lifetime_.guard([this](bool) { checkSetup(Recheck::forced); }));
}

void DeviceController::setupAccessibility()
{
    if (panel_->accessSetup->isHidden() || preflight_.waiting() || isOn())
        return;
    if (!accessAttempt_.asked)
        return requestAccessibility();
    // The check may itself finish a wait and start the devices, so the state is tested again
    // before the message.
    checkSetup(Recheck::forced);
    if (panelOpen() && !isOn() && !trusted() && !preflight_.inProgress())
        showStatus(
            "macOS still cannot verify access. Use Show app to identify this copy in Settings or uncheck AI mic control to continue manually.");
}

void DeviceController::watchSetup()
{
    setupWatch_.stop();
    if (!isOn())
        setupWatch_.repeat(setupWatchInterval, [this] { checkSetup(Recheck::ifChanged); });
}

void DeviceController::checkSetup(Recheck recheck)
{
    if (!panelOpen() || isOn())
        return;
    if (preflight_.waitingForAccessibility())
        return checkAccessibilityWait();
    // A different chat or AI identity ends a pending microphone wait at once, without waiting for
    // the answer.
    if (shownChoice_ && !sameIdentity(*shownChoice_)) {
        preflight_.invalidate();
        return refresh();
    }
    if (preflight_.waiting())
        return;

    const bool permissionsChanged = lastAccess_ != trusted() || lastInput_ != microphone();
    const bool couldOffer = shownChoice_ && routeAvailable_ && !panel_->handover->isEnabled() &&
                            microphone() == PermissionStatus::authorized;
    if (recheck == Recheck::forced || permissionsChanged || couldOffer)
        refresh();
}

void DeviceController::checkAccessibilityWait()
{
    using enum HandoffPreflight<Handoff>::Check;
    // The target may be empty; `ready` requires it to equal the stored choice, so it has a value
    // where it is committed.
    const auto target = handoverTarget();
    const auto state = preflight_.recheck(target, {trusted(), microphone()}, uptime());
    if (state == waiting)
        return showStatus(accessWaitingMessage());

    accessAttempt_.expired = state == cancelled;
    // `recheck` has ended the wait, so this can enable the button that `commitHandover` tests.
    refresh();
    if (state == ready)
        commitHandover(*target);
    else
        showStatus(
            "Setup changed or timed out. Nothing started. Check this app or choose manual mute before a new handover.");
}

void DeviceController::commitHandover(const Handoff& target)
{
    const auto& choice = target.choice;
    if (preflight_.inProgress() || !panel_->handover->isEnabled() || handoverTarget() != target || !permitted(choice))
        return showStatus("The verified setup changed. No devices started.");

    showSoloSettings(choice.selection);
    begin(choice.selection, {.updatePreset = true});
    if (!isOn())
        return;

    // Starting took time, so everything that the user consented to is looked at once more.
    const bool asConsented =
        confirmedDuplex_ && runsOn(target.routes, target.peer) && sameIdentity(choice) && permitted(choice);
    // The grant is the last step and receives the consented control flag, not a fresh one. If a
    // check or the grant fails, the devices just started are stopped.
    if (asConsented && grantHandoff && grantHandoff(audio_, choice.zoomControl))
        close();
    else
        stop("Handover unavailable. No listening permission was retained.");
}

void DeviceController::changeZoomControl()
{
    // The proposal is kept, unlike in `testChoiceChanged`; the new tick enters `shownChoice_`
    // through `refresh`. A wait begun with the earlier tick cannot succeed while the target
    // differs from it.
    invalidateAssistantReview();
    refresh();
}

void DeviceController::openPrivacy(Permission permission)
{
    if (!panelOpen() || isOn())
        return;
    const QString pane = permission == Permission::accessibility ? "Accessibility" : "Microphone";
    showStatus("System Settings → Privacy & Security → " + pane +
               ". Enable Sollerin for this Mac. You can turn it off there later.");
    showPermissionSettings(permission);
}

void DeviceController::openAccessibilitySettings()
{
    if (!panel_->openAccess->isHidden() && !preflight_.waiting())
        openPrivacy(Permission::accessibility);
}

void DeviceController::setupMicrophone()
{
    if (!panel_->micSettings->isHidden() && !preflight_.inProgress())
        openPrivacy(Permission::microphone);
}

// Selects this very copy, so that the user can tell it apart from another one on the permissions page.
void DeviceController::revealInstalledApp()
{
    if (panelOpen() && !isOn() && !panel_->showInstalled->isHidden())
        revealInFileManager(Bundle::main().path());
}

QString DeviceController::accessWaitingMessage() const
{
    return "Waiting for macOS (" + QString::number(preflight_.secondsLeft(uptime()).value_or(0)) +
           "s). If the switch is already on, use Recheck access. Cancel stops setup. Uncheck AI mic control for manual mute.";
}

std::optional<QString> DeviceController::accessSetupState() const
{
    return accessAttempt_.status(trusted(), preflight_.waitingForAccessibility());
}

} // namespace sollerin
