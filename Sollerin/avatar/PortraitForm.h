#pragma once

#include "Sollerin/avatar/PortraitStyle.h"
#include "platform/ui/Forward.h"
#include "platform/ui/View.h"

namespace sollerin {

// The controls of the sheet that tunes a 2D host: its system voice and its style.
class PortraitForm : public ui::View {
public:
    PortraitForm(const PortraitStyle& style, std::vector<SystemVoice> voices,
                 const std::optional<SystemVoice>& selected);

    PortraitStyle portraitStyle() const;
    // The identifier; none when no voice is on offer.
    std::optional<QString> voice() const;

private:
    ui::Slider* addSlider(const QString& title, double y, PortraitStyle::Range range, float value);

    std::vector<SystemVoice> voices_;
    ui::PopUp* voice_;
    ui::Slider* lips_;
    ui::Slider* gesture_;
    ui::Slider* distance_;
};

} // namespace sollerin
