/*
 * Opens the editor for the character's look and applies what the user saves. openStudio chooses
 * between the portrait sheet and the CharacterStudio; the first stores a style and voice and
 * updates the drawings in place, while the second reports an outcome and has the rigs set up
 * afresh. Neither opens during a live session.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/CharacterStudio.h"
#include "Sollerin/avatar/PortraitForm.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/shell/PracticeStage.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Kit.h"

namespace sollerin {

void PracticeRoom::openStudio()
{
    if (live_ || studio_ || !personalChat() || !AvatarStage::available() || hasSheet())
        return;
    // A room that shows the 2D drawing gets the portrait sheet, and studio_ stays empty.
    if (wantsDrawing())
        return editPortrait();

    using enum CharacterStudio::Outcome;
    studio_ = std::make_unique<CharacterStudio>(
        window(), displayedHost(), lifetime_.guard([this](CharacterStudio::Outcome outcome) {
            // Done for each outcome, because openStudio refuses to open while studio_ is set.
            studio_.reset();
            if (outcome == saved)
                showSavedLook();
            else if (outcome != cancelled)
                showProblem(outcome == notSaved ? "Unable to save this look."
                                                : "The editor could not load. Your look is unchanged.");
        }));
}

void PracticeRoom::showSavedLook()
{
    animated_ = true;
    // An earlier rig failure is forgotten, so the saved look gets a new attempt.
    failedRig_ = false;
    Defaults::standard().set("studioPrefers3D.v2", true);
    // A character reads its look only when its page starts.
    for (auto* stage : stages())
        stage->configureRig(std::nullopt, nullptr, {});
    ++serial_;
    updateControls();
    render(serial_);
}

void PracticeRoom::editPortrait()
{
    if (!stage_->drawing())
        return;

    // The values are button positions and must keep the order in which the titles are added below:
    // Save is 0, Cancel 1 and Reset 2.
    enum Response { save, cancel, reset };
    const auto& renderer = stage_->drawing()->renderer();
    const auto host = renderer.host();
    auto* form = new PortraitForm(renderer.style, AvatarStage::voices(host), selectedVoice(host));
    auto* sheet = new ui::Alert(nameOf(host) + " · Live 2D",
                                "The voice picker applies to Mac speech mode. Choose the engine in Voice & quality.");
    sheet->setAccessory(form);
    for (const auto* title : {"Save", "Cancel", "Reset"})
        sheet->addButton(title);
    sheet->begin(window(), lifetime_.guard([this, form, host](int response) {
        // The edit is dropped if a session began or another host was picked while the sheet was
        // open, since the form was filled for the captured host.
        if (live_ || displayedHost() != host || !isOneOf(response, save, reset))
            return;
        // Reset saves a default style and passes no voice, so both halves of the look are reset
        // together.
        const auto style = response == save ? form->portraitStyle() : PortraitStyle();
        style.save(host);
        Defaults::standard().set("studio2D.voice." + localHostWords.word(host),
                                 response == save ? form->voice() : std::nullopt);
        // A stage may have no drawing. Those that do take the new style at once, in the main
        // window and the viewer alike.
        for (auto* stage : stages()) {
            if (stage->drawing())
                stage->drawing()->renderer().style = style;
        }
        updateControls();
    }));
}

} // namespace sollerin
