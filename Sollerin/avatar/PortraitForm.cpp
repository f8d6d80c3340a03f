/*
 * Lays out a fixed form with a voice menu and three sliders, filled once from the given style and
 * voices. It reports nothing while the user edits: the controls hold the state, and
 * portraitStyle() and voice() read it back when the owner asks.
 */
#include "Sollerin/avatar/PortraitForm.h"

#include "platform/ui/Kit.h"

namespace sollerin {

PortraitForm::PortraitForm(const PortraitStyle& style, std::vector<SystemVoice> voices,
                           const std::optional<SystemVoice>& selected)
    : View({366, 181})
    , voices_(std::move(voices))
{
    add(new ui::Label("Voice", ui::font(13, ui::Weight::medium)), {0, 151, 116, 22});
    voice_ = add(new ui::PopUp, {124, 146, 242, 30});
    voice_->setAccessibleName("Installed voice for Mac speech mode");
    // Items are added in the order of `voices_`, because voice() uses the menu's index to find the
    // identifier. The item just added is the last one, hence count() - 1.
    for (const auto& voice : voices_) {
        voice_->addItem(voice.name + "  ·  " + voice.language);
        if (selected && selected->identifier == voice.identifier)
            voice_->setCurrentIndex(voice_->count() - 1);
    }

    lips_ = addSlider("Lip movement", 103, PortraitStyle::lipsRange, style.lips);
    gesture_ = addSlider("Head movement", 64, PortraitStyle::gestureRange, style.gesture);
    distance_ = addSlider("Camera distance", 25, PortraitStyle::distanceRange, style.distance);
    add(new ui::Label("Original framing", ui::font(11), ui::color::muted), {126, 1, 118, 19});
    add(new ui::Label("Wider", ui::font(11), ui::color::muted), {268, 1, 94, 19})->setAlignment(Qt::AlignRight);
}

ui::Slider* PortraitForm::addSlider(const QString& title, double y, PortraitStyle::Range range, float value)
{
    add(new ui::Label(title, ui::font(13, ui::Weight::medium)), {0, y, 126, 22});
    auto* slider = add(new ui::Slider(range.lowest, range.highest), {124, y, 242, 25});
    slider->setAccessibleName(title);
    slider->setNumber(value);
    return slider;
}

PortraitStyle PortraitForm::portraitStyle() const
{
    // Filled by position, so the order must stay that of the fields in PortraitStyle.
    return {float(lips_->number()), float(gesture_->number()), float(distance_->number())};
}

std::optional<QString> PortraitForm::voice() const
{
    // With no voices there is no element to index.
    return voices_.empty() ? std::nullopt : std::optional(voices_[voice_->currentIndex()].identifier);
}

} // namespace sollerin
