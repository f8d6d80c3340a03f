/*
 * Lays out the voice, quality and chat controls and converts between them and a
 * ConversationPreset. Lists and boxes are built first, then the favorite row, which asks the voice
 * list what is usable, and load fills in the values last. Each list has its rows in enum order, so
 * a row number doubles as the enum value when a preset is loaded or read back. A host profile
 * breaks that rule for voices: its single row stands for the profile's own engine.
 */
#include "Sollerin/shell/QualityForm.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/shell/ControlPanel.h"
#include "Sollerin/voices/FavoriteButton.h"
#include "platform/ui/Kit.h"

namespace sollerin {

using ui::Weight;

QualityForm::QualityForm(const Host& host, const PersonalChatSettings& chat)
    : View({436, 469})
    , host_(host)
{
    // The order matters: addFavorite reads the rows of engine_, and load writes to controls that
    // all three calls create.
    addLists();
    addOptions(chat);
    addFavorite();
    load({.voice = voiceEngineChoice(host.host),
          .graphics = AvatarQuality::shared().mode(),
          .response = currentResponseMode(host.host),
          .earlySpeech = Defaults::standard().boolean("speech.early").value_or(false),
          .threeD = host.animated});
}

void QualityForm::addLists()
{
    // Frames count y from the bottom, so the heading at y + 35 sits above its list: for the voice
    // list, 445 over 410.
    const auto list = [this](const QString& heading, const QString& name, double y) {
        add(new ui::Label(heading, ui::font(13, Weight::semibold)), {2, y + 35, 416, 19});
        auto* added = add(new ui::PopUp, {-1, y, 438, 36});
        added->setAccessibleName(name);
        return added;
    };
    engine_ = list("Voice for both 2D and 3D", "Speech on this Mac", 410);
    addEngines();
    quality_ = list("Avatar quality", "Rendering quality", 349);
    for (const auto mode : AvatarQuality::modeWords.cases())
        quality_->addItem(AvatarQuality::title(mode));
    response_ = list("Response timing", "Response timing", 288);
    for (const auto mode : responseModeWords.cases())
        response_->addItem(titleOf(mode));
    response_->setToolTip(
        "Responsive uses the Mac microphone and normal power conditions. Virtual device conversations use standard timing.");
}

void QualityForm::addEngines()
{
    // With a profile, row 0 is only a caption and not an engine, so load and preset test
    // host_.profile before they use the index.
    if (host_.profile) {
        engine_->addItem(capitalized(host_.profile->voice) + " · Use Host Profiles to change");
        engine_->setItemEnabled(0, false);
        engine_->setEnabled(false);
        return;
    }
    // An unusable engine still gets a row, disabled, because leaving it out would shift the rows
    // after it away from their enum values.
    for (const auto engine : voiceEngineWords.cases()) {
        const auto speaker = resolved(engine);
        // An engine that resolves to the system voice also needs a system voice for this host, not
        // just to be installed.
        const bool usable = isInstalled(engine) && (speaker != VoiceEngine::system || host_.systemVoice);
        engine_->addItem(titleOf(engine) + "  ·  " +
                         (usable ? labelOf(speaker, host_.host, host_.systemVoice) : "Unavailable"));
        engine_->setItemEnabled(engine_->count() - 1, usable);
    }
}

void QualityForm::addOptions(const PersonalChatSettings& chat)
{
    double y = 284;
    // Each call moves y down by 30 before placing its box, so the six boxes sit at 254, 224, 194,
    // 164, 134 and 104, just above the note at 81. A further option needs room made for it.
    const auto option = [&](const QString& title, bool on, const QString& toolTip = {}) {
        auto* box = add(new ui::CheckBox(title), {0, y -= 30, 432, 27});
        box->setChecked(on);
        box->setToolTip(toolTip);
        return box;
    };
    // The false is only a start; load sets the real value once the controls exist.
    early_ = option("Start after the first sentence · Qwen on Mac speakers", false);
    ongoing_ = option("Keep personal conversations open until I stop", chat.ongoing(),
                      "Local microphone and speakers only. Turn off to limit each chat to 30 minutes or 30 replies.");
    natural_ = option(
        "Natural conversation · no wake name when alone", chat.natural(),
        "Available with ongoing signed personal voice. Review every question takes priority. Turn off to require the host’s name.");
    keepListening_ = option(
        "Keep listening while thinking", chat.keepListening(),
        "In an ongoing natural chat, continue your thought while the AI prepares an answer. The Mac holds up to 20 seconds of audio in memory and pauses capture before playback. Requires natural conversation with question review off.");
    // The box says show while the setting says hide, so the value is inverted here and inverted
    // back in chatChoice.
    drafts_ = option("Show a private draft if speech is unclear", !chat.hideDrafts(),
                     "When off, unclear speech needs a repeat. Required review always takes priority.");
    review_ = option("Review every question before sending it to chat", chat.reviewAll());
    add(new ui::Label("Review every question takes priority over optional drafts.", ui::font(12), ui::color::muted),
        {24, 81, 406, 24});
}

void QualityForm::addFavorite()
{
    favorite_ = add(new ui::CheckBox("Save as " + nameOf(host_.host) + "’s favorite"), {0, 42, 224, 29});
    favorite_->setEnabled(!host_.profile);
    style_ = add(new ui::Label({}, ui::font(12, Weight::medium), ui::color::muted), {224, 45, 72, 23});
    style_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* use = add(new FavoriteButton, {306, 39, 133, 35});
    add(new ui::Label("Favorites exclude question review, devices and permissions.", ui::font(12), ui::color::muted),
        {2, 8, 432, 25});

    const auto saved = ConversationPreset::favorite(host_.host);
    if (!saved || host_.profile)
        return;
    // Both parts of the favorite must be available here: a 3D favorite with a usable voice stays
    // disabled if AvatarStage is not available.
    use->setEnabled(engine_->isItemEnabled(std::to_underlying(saved->voice)) &&
                    (!saved->threeD || AvatarStage::available()));
    use->setToolTip(use->isEnabled() ? "Load voice, avatar mode, quality and response settings. Choose Save to apply."
                                     : "The saved voice or avatar is unavailable.");
    // The favorite is captured by value, so the button loads what was stored when the form was
    // built. It changes the controls only.
    use->loadFavorite = [this, saved] { load(*saved); };
}

void QualityForm::load(const ConversationPreset& preset)
{
    engine_->setCurrentIndex(host_.profile ? 0 : std::to_underlying(preset.voice));
    quality_->setCurrentIndex(std::to_underlying(preset.graphics));
    response_->setCurrentIndex(std::to_underlying(preset.response));
    early_->setChecked(preset.earlySpeech);
    // No control holds the 3D choice, so host_.animated keeps it for preset to read, and style_
    // merely displays it.
    host_.animated = preset.threeD;
    style_->setText(preset.threeD ? "Live 3D" : "Live 2D");
}

std::optional<ConversationPreset> QualityForm::preset() const
{
    // Qt reports -1 for a list without a selection, which must not be cast to an enum.
    if (engine_->currentIndex() < 0 || quality_->currentIndex() < 0 || response_->currentIndex() < 0)
        return std::nullopt;
    // The profile's engine is used in place of the index, which is 0 for its one row whatever the
    // engine.
    return ConversationPreset{.voice = host_.profile ? host_.profile->engine() : VoiceEngine(engine_->currentIndex()),
                              .graphics = AvatarQuality::Mode(quality_->currentIndex()),
                              .response = ResponseMode(response_->currentIndex()),
                              .earlySpeech = early_->isChecked(),
                              .threeD = host_.animated};
}

// Question review is not part of this choice; callers read it through reviewAll.
PersonalChatSettings::Choice QualityForm::chatChoice() const
{
    return {.ongoing = ongoing_->isChecked(),
            .hideDrafts = !drafts_->isChecked(),
            .natural = natural_->isChecked(),
            .keepListening = keepListening_->isChecked()};
}

bool QualityForm::reviewAll() const
{
    return review_->isChecked();
}

bool QualityForm::savesFavorite() const
{
    return favorite_->isChecked();
}

} // namespace sollerin
