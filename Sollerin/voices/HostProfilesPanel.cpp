/*
 * Builds the profile editor once, on first use, and keeps the window for later openings. list()
 * fills the picker and pick() copies one library entry into the fields and into loaded_. edited()
 * turns the fields back into a profile. Saving and selecting both compare that profile with
 * loaded_ and with the store, then go through the store's command dispatch. While the window is
 * visible a timer polls the store, so a switch completed by the room shows up without a callback.
 */
#include "Sollerin/voices/HostProfilesPanel.h"

#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

constexpr auto refreshInterval = 600ms;

QString capitalised(const QString& word)
{
    return word.left(1).toUpper() + word.mid(1);
}

// Takes the list by value, so the shared lists of raw words keep their lowercase entries.
QStringList titlesOf(QStringList words)
{
    std::ranges::transform(words, words.begin(), capitalised);
    return words;
}

QString nameAndVoice(const HostProfile& profile)
{
    return profile.displayName + " (" + capitalised(profile.voice) + ")";
}

} // namespace

HostProfilesPanel::HostProfilesPanel(HostProfiles& store)
    : store_(store)
{
}

HostProfilesPanel::~HostProfilesPanel() = default;

void HostProfilesPanel::open()
{
    prepare().present();
    // The timer stops itself at the first tick after the window is hidden, which covers a window
    // closed by other means than close().
    timer_.repeat(refreshInterval, [this] { isVisible() ? refresh() : timer_.stop(); });
}

void HostProfilesPanel::close()
{
    timer_.stop();
    if (window_)
        window_->close();
}

bool HostProfilesPanel::isVisible() const
{
    return window_ && window_->isVisible();
}

ui::Window& HostProfilesPanel::prepare()
{
    if (!window_)
        build();
    // Reloading the picker discards unsaved edits. The library must not be empty: front() is
    // evaluated even when a profile is desired.
    list(store_.desired().value_or(store_.profiles().front()).id);
    refresh();
    return *window_;
}

template <typename Control>
Control* HostProfilesPanel::addRow(const QString& label, Control* control, double y)
{
    window_->add(new ui::Label(label), {20, y + 4, 128, 22})->setAlignment(Qt::AlignVCenter);
    control->setAccessibleName(label);
    return window_->add(control, {152, y, 326, 28});
}

void HostProfilesPanel::build()
{
    window_ = std::make_unique<ui::Window>("Sollerin™ · Host profiles", QSizeF(500, 461));
    picker_ = addRow("Saved profile", new ui::PopUp({}, [this] { pick(); }), 404);
    id_ = addRow("Profile ID", new ui::TextField, 366);
    id_->setToolTip("Use a new lowercase ID to create a profile, or save over the loaded ID.");
    displayName_ = addRow("Display name", new ui::TextField, 332);
    wakeName_ = addRow("Spoken name", new ui::TextField, 298);
    avatar_ = addRow("Avatar", new ui::PopUp(titlesOf(HostProfile::avatars)), 261);
    // These titles are written by hand and must keep the order of HostProfile::styles, because
    // pick() and edited() translate by index.
    style_ = addRow("Style", new ui::PopUp({"Live 2D", "Live 3D"}), 227);
    voice_ = addRow("Voice", new ui::PopUp(titlesOf(HostProfile::voices)), 193);

    state_ = window_->add(new ui::Label, {20, 127, 458, 54});
    state_->setObjectName("state");
    message_ = window_->add(new ui::Label({}, ui::font(13), ui::color::secondaryLabel), {20, 71, 458, 50});
    message_->setObjectName("message");
    window_->add(new ui::Button("Save edits", [this] { save(); }), {168, 28, 140, 34});
    window_->add(new ui::Button("Use saved profile", [this] { selectProfile(); }), {312, 28, 166, 34});
}

void HostProfilesPanel::list(const QString& selectedId)
{
    picker_->clear();
    // The ID travels as item data, since display names need not be unique.
    for (const auto& profile : store_.profiles())
        picker_->addItem(profile.displayName + " · " + profile.id, profile.id);
    picker_->setCurrentIndex(picker_->findData(selectedId));
    pick();
}

void HostProfilesPanel::pick()
{
    const auto profile = store_.find(picker_->currentData().toString());
    if (!profile)
        return;
    // Keeps a snapshot of the entry, so that save() and selectProfile() can tell whether the
    // library or the fields have changed since.
    loaded_ = profile;
    id_->setText(profile->id);
    displayName_->setText(profile->displayName);
    wakeName_->setText(profile->wakeName);
    avatar_->setCurrentIndex(int(HostProfile::avatars.indexOf(profile->avatar)));
    style_->setCurrentIndex(int(HostProfile::styles.indexOf(profile->style)));
    voice_->setCurrentIndex(int(HostProfile::voices.indexOf(profile->voice)));
    message_->setText("Use a new profile ID to create a copy. Save edits, then select Use saved profile.");
}

HostProfile HostProfilesPanel::edited() const
{
    // The text goes in as typed, without trimming. With no choice in a pop-up, value() yields an
    // empty word instead of reading out of range.
    return {id_->text(),
            displayName_->text(),
            wakeName_->text(),
            HostProfile::avatars.value(avatar_->currentIndex()),
            HostProfile::styles.value(style_->currentIndex()),
            HostProfile::voices.value(voice_->currentIndex())};
}

void HostProfilesPanel::save()
{
    const HostProfile profile = edited();
    // Overwriting is allowed only for the entry that was loaded and is still unchanged. With "a"
    // loaded, typing the ID of an existing "b" is refused, while an unused "c" creates a copy.
    if (const auto existing = store_.find(profile.id); existing && existing != loaded_) {
        message_->setText("This profile changed or its ID is already in use. Choose it again before editing.");
    } else if (succeeded(store_.dispatch("profiles_save", profile.fields()))) {
        // Loads the stored version again, so that selectProfile() accepts it. The message must
        // follow, because pick() writes its own.
        list(profile.id);
        message_->setText("Saved. Choose Use saved profile to apply this version.");
    } else if (profile.isValid()) {
        // A valid profile that was refused is put down to a full library. The number repeats
        // HostProfiles::capacity and must change with it.
        message_->setText("The library holds up to 32 profiles.");
    } else {
        message_->setText(
            "Use a lowercase ID and short names. The spoken name accepts words separated by spaces, apostrophes or hyphens.");
    }
}

void HostProfilesPanel::selectProfile()
{
    const HostProfile profile = edited();
    // The command carries only the ID, so the fields, the snapshot and the library must all agree;
    // otherwise a version other than the one on screen would be selected.
    if (loaded_ != profile || store_.find(profile.id) != profile) {
        message_->setText("Save your edits or reselect the saved profile first.");
    } else if (succeeded(store_.dispatch("profiles_select", {{"id", profile.id}}))) {
        message_->setText(store_.pending() ? "Selected. Waiting for a quiet turn boundary." : "Selected for this Mac.");
        refresh();
    } else {
        message_->setText("This voice or renderer is unavailable, or the app is busy.");
    }
}

void HostProfilesPanel::refresh()
{
    const auto pending = store_.pending();
    state_->setText(
        "Current · " + (store_.active() ? nameAndVoice(*store_.active()) : "Standard avatar settings") +
        (pending
             ? "\nPending · " + nameAndVoice(*pending)
             : "\nChoose a distinct spoken name if someone shares yours. This Mac cannot check the meeting roster."));
}

} // namespace sollerin
