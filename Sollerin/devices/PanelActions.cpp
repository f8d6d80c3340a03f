/*
 * Connects the panel's controls to the controller and keeps its choices consistent. Controls write
 * to the staged fields or straight to check boxes, then `refresh` derives what is shown and
 * enabled from them. While a proposal exists, `sheetSelection` returns it whole; changing a
 * setting through `testChoiceChanged` drops it, revokes the handoff and goes back to the controls.
 * `open` and `close` bound the sheet's life, including the watch for permission changes.
 */
#include "Sollerin/devices/DeviceController.h"

#include "Sollerin/audio/check/DeviceCheck.h"
#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/video/CameraActivation.h"
#include "platform/ui/Kit.h"

#include <QGuiApplication>

namespace sollerin {

void DeviceController::wirePanel()
{
    auto& panel = *panel_;
    const auto preset = savedTest().value_or(SoloPreset());
    panel.showAddress(preset.address);
    panel.showIdle(preset.idle);

    panel.outputRoute->action = [this] { routeChanged(); };
    for (const auto& each : panel.switches)
        each.box->action = [this] { testChoiceChanged(); };
    panel.checkedZoom->action = [this] { duplexChanged(); };
    panel.solo->action = [this] { soloChanged(); };
    panel.keepOpen->action = [this] { changeMic(); };
    panel.addressPicker->action = panel.dyad->action = [this] { addressChanged(); };
    panel.idlePicker->action = panel.remember->action = [this] { testChoiceChanged(); };

    panel.withdraw->action = [this] { stopAction(); };
    panel.enable->action = [this] { activate(); };
    panel.test->action = [this] { simulate(); };
    panel.publish->action = [this] { start(); };
    panel.handover->action = [this] { handOver(); };
    panel.done->action = panel.cancel = [this] { close(); };

    panel.options->action = [this] { editOptions(); };
    panel.requestControl->action = [this] { changeZoomControl(); };
    panel.accessSetup->action = [this] { setupAccessibility(); };
    panel.openAccess->action = [this] { openAccessibilitySettings(); };
    panel.micSettings->action = [this] { setupMicrophone(); };
    panel.showInstalled->action = [this] { revealInstalledApp(); };
    // Coming back from another program, such as the settings page, is the moment a granted permission shows, so it is
    // checked at once. Moving between this program's own windows is no such moment.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, panel_.get(), [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            checkSetup(Recheck::forced);
    });
}

bool DeviceController::panelOpen() const
{
    return panel_->isAttached();
}

void DeviceController::open(QWidget* window)
{
    // No ticket or grant survives the opening, but what the assistant staged becomes the proposal.
    const auto staged = currentStage();
    // Comes after `currentStage`, so that the proposal is built from the stage as it was before
    // the invalidation.
    invalidateAssistantReview();
    notify(revokeHandoff);
    if (!isOn()) {
        showProposal(staged);
        // Ticked in advance only if the mic stays open and either access is there or the prompt is
        // still unused.
        panel_->requestControl->setChecked(accessAttempt_.proposeControl(proposed_ && proposed_->keepOpen, trusted()));
    }

    // The consent button must never be pressed by a stray key.
    panel_->done->setFocus();
    // Fills the panel before it appears. The second call, once the sheet is up, is needed because
    // `refresh` reports the handover button only while `panelOpen` holds.
    refresh();
    ui::beginSheet(window, panel_.get(), [this](int) { close(); });
    refresh();
    // Comes after `refresh`, which writes its own status over any message.
    if (!isOn() && lastFailure_)
        showStatus(lastFailure_->message);
    watchSetup();
}

void DeviceController::close()
{
    notify(handoverAttention, nullptr);
    setupWatch_.stop();
    proposed_.reset();
    invalidateAssistantReview();
    ui::endSheet(panel_.get());
}

void DeviceController::start()
{
    if (preflight_.waiting())
        return;
    invalidateAssistantReview();
    // The button may show an older state, so it is brought up to date before it is tested.
    refresh();
    if (!panelOpen() || !panel_->publish->isEnabled() || isOn())
        return;

    notify(revokeHandoff);
    begin(sheetSelection(), {.updatePreset = true});
    if (isOn())
        close();
}

void DeviceController::routeChanged()
{
    // Staged values go first, so that the address shown below comes from the saved test or the
    // defaults and not from an earlier stage.
    clearStaging();
    preferOpen_ = false;
    panel_->keepOpen->setChecked(false);
    panel_->checkedZoom->setChecked(false);
    panel_->showAddress(savedTest().value_or(SoloPreset()).address);
    refresh();
}

void DeviceController::duplexChanged()
{
    // Ticking the box brings back the saved test; unticking it falls to the defaults. In both
    // cases a staged value wins: with a saved preset that is open and `stagedOpen_` false,
    // `preferOpen_` becomes false.
    const auto saved = panel_->checkedZoom->isChecked() ? savedTest() : std::nullopt;
    const auto preset = saved.value_or(SoloPreset());
    for (auto* box : {panel_->solo, panel_->remember})
        box->setChecked(saved && !reviewAll());
    preferOpen_ = stagedOpen_.value_or(preset.open);
    panel_->showAddress(stagedAddress_.value_or(preset.address));
    panel_->showIdle(stagedIdle_.value_or(preset.idle));
    testChoiceChanged();
}

void DeviceController::changeMic()
{
    // `refreshSoloOptions` sets the box again from `preferOpen_`, so the click has to be stored
    // there or the refresh would undo it.
    preferOpen_ = panel_->keepOpen->isChecked();
    testChoiceChanged();
}

void DeviceController::addressChanged()
{
    stagedAddress_ = panel_->selectedAddress();
    testChoiceChanged();
}

void DeviceController::stopAction()
{
    stop("Virtual devices stopped.");
}

void DeviceController::activate()
{
    invalidateAssistantReview();
    activation_->activate();
}

void DeviceController::simulate()
{
    invalidateAssistantReview();
    runLocalCheck();
}

void DeviceController::soloChanged()
{
    if (!panel_->solo->isChecked()) {
        // Cleared with solo, so that ticking solo again does not bring the earlier choices back by
        // itself.
        panel_->remember->setChecked(false);
        preferOpen_ = false;
    }
    testChoiceChanged();
}

void DeviceController::testChoiceChanged()
{
    // The proposal stands for the exact choices that were staged, so a changed control ends it;
    // otherwise `sheetSelection` would still return the old ones.
    proposed_.reset();
    invalidateAssistantReview();
    notify(revokeHandoff);
    refresh();
}

void DeviceController::editOptions()
{
    if (isOn() || preflight_.inProgress())
        return;
    proposed_.reset();
    refresh();
}

void DeviceController::clearStaging()
{
    proposed_.reset();
    invalidateAssistantReview();
    stagedOpen_.reset();
    stagedIdle_.reset();
    stagedAddress_.reset();
    confirmedAddress_ = {};
    repeatSolo_ = updateSoloPreset_ = false;
    panel_->remember->setChecked(false);
}

bool DeviceController::runLocalCheck()
{
    const bool passed = DeviceCheck::run();
    showStatus(passed ? "Local check passed. Synthetic audio and video only. No system devices were published."
                      : "Local check failed. Devices remain off.");
    return passed;
}

void DeviceController::showSoloSettings(const Selection& selection)
{
    panel_->showIdle(selection.idle);
    panel_->showAddress(selection.address);
}

SoloIdle DeviceController::soloIdle() const
{
    return panel_->idle() ? *panel_->idle() : savedTest().value_or(SoloPreset()).idle;
}

DeviceController::Selection DeviceController::sheetSelection() const
{
    if (proposed_)
        return *proposed_;
    // The mic, preferences and address count only with solo, so ticks left on disabled controls
    // cannot enter the selection.
    const bool solo = soloChosen();
    return {.route = panel_->provider(),
            .devices = panel_->selected(),
            .duplex = panel_->checkedZoom->isChecked(),
            .solo = solo,
            .keepOpen = solo && panel_->keepOpen->isEnabled() && panel_->keepOpen->isChecked(),
            .remember = solo && panel_->remember->isChecked(),
            .idle = soloIdle(),
            .address = solo ? panel_->selectedAddress() : SoloAddressing()};
}

DeviceController::SoloMode DeviceController::takeSoloMode()
{
    invalidateAssistantReview();
    const bool direct = canSkipReview();
    // Copied before the flags are cleared below, since `openPending_` is one of them.
    const SoloMode mode{direct, direct && openPending_, direct ? confirmedAddress_ : SoloAddressing()};
    // Solo lasts for one use unless it was both direct and set to repeat.
    if (!direct || !repeatSolo_) {
        soloPending_ = openPending_ = preferOpen_ = false;
        panel_->solo->setChecked(false);
        panel_->keepOpen->setChecked(false);
        refresh();
    }
    return mode;
}

} // namespace sollerin
