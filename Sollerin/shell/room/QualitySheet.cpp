/*
 * Shows the voice and quality form as a sheet and stores what was chosen. editQuality() opens it
 * for the displayed host and routes the answer to a one-off preview or to saveQuality(), which
 * writes the settings first and changes the avatar style last.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/QualityForm.h"
#include "platform/ui/Kit.h"

namespace sollerin {

void PracticeRoom::editQuality()
{
    const auto editable = [this] { return !live_ && personalChat() && !devices_->isOn(); };
    if (!editable() || hasSheet())
        return;

    // The values must follow the order of the addButton() calls: Save 0, Cancel 1, Preview 2.
    enum Response { save, cancel, preview };
    const auto host = displayedHost();
    auto* form = new QualityForm({host, selectedVoice(host), currentProfile(), animated_}, *personalSettings_);
    auto* sheet = new ui::Alert(
        displayName() + " · Voice & quality",
        "Natural mode sends final speech as text to your paired chat, including asides. Use it when you are alone.");
    sheet->setAccessory(form);
    sheet->addButton("Save");
    sheet->addButton("Cancel");
    sheet->addButton("Preview once")->setEnabled(!currentProfile());
    sheet->begin(window(), lifetime_.guard([this, form, editable](int response) {
        // Asked again because a session or a device may have started while the sheet was open.
        if (!editable() || !form->preset())
            return;
        if (response == save) {
            saveQuality(*form);
        } else if (response == preview) {
            previewEngine_ = resolved(form->preset()->voice);
            previewVoice();
            if (!live_)
                previewEngine_.reset();
        }
    }));
}

void PracticeRoom::saveQuality(const QualityForm& form)
{
    const auto preset = *form.preset();
    const auto host = displayedHost();
    auto& defaults = Defaults::standard();
    // With a profile selected, early speech and the response mode are stored one by one in place
    // of preset.apply().
    if (currentProfile()) {
        defaults.set("speech.early", preset.earlySpeech);
        storeResponseMode(preset.response, host);
    } else {
        preset.apply(host);
    }
    if (form.savesFavorite())
        preset.remember(host);

    defaults.set(PersonalChatSettings::reviewAllKey, form.reviewAll());
    personalSettings_->set(form.chatChoice());
    showRestingTexts();
    AvatarQuality::shared().setMode(preset.graphics);

    // If animated_ is false and the preset asks for 3D, index 1 is selected and changeStyle()
    // runs; equal values need only a refresh of the controls.
    if (preset.threeD == animated_)
        return updateControls();
    dimension_->setSelected(preset.threeD ? 1 : 0);
    changeStyle();
}

} // namespace sollerin
