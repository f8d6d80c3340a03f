/*
 * Acts as a meeting application whose windows, labels and sound all follow one JSON state.
 * Requests from outside and the effects of presses meet in `change`, which merges the new members,
 * makes or drops the meeting window, rewrites the labels and then reconnects the sound. `parts_`
 * holds borrowed pointers to controls that are relabelled later, so an entry may be used only
 * while its window exists.
 */
#include "tests/support/zoom/StandIn.h"

#include <csignal>

namespace sollerin {
namespace {

// "Headset" can be chosen but connects to nothing, just as outside a meeting. A device name not
// listed here makes `at` throw once a meeting uses it.
const std::map<QString, QString> deviceUids{
    {"Desk Microphone", "desk-microphone"},
    {"Desk Speakers", "desk-speakers"},
    {"BlackHole 2ch", "BlackHole2ch_UID"},
    {"BlackHole 16ch", "BlackHole16ch_UID"},
    {"Headset", "none"},
};

} // namespace

// Members left out here, such as "deaf" and "toolbar", read as false.
StandIn::StandIn()
    : state_{{"microphone", "Desk Microphone"},
             {"speaker", "Desk Speakers"},
             {"meeting", false},
             {"muted", true},
             {"recording", false},
             {"participants", 2},
             {"name", "Divu - Sollerin™"},
             {"presses", Json::array()}}
{
    home_.add(pressable(ATK_ROLE_PUSH_BUTTON, "Settings", [this] { openSettings(); }));
    // A plain control, so this press is neither recorded nor stopped by "deaf".
    home_.add(new Control(ATK_ROLE_PUSH_BUTTON, "New meeting", [this] { change({{"meeting", true}}); }));
    home_.setGeometry(1500, 40, 300, 150);
    home_.show();
}

Control* StandIn::pressable(AtkRole role, const QString& name, std::function<void()> effect)
{
    return new Control(role, name, [this, name, effect] {
        // Recorded before "deaf" is looked at, so presses without effect are listed too. The name
        // is the one given at creation: the audio button is recorded as "audio" whatever its label
        // says.
        state_["presses"].push_back(name);
        if (!flag("deaf"))
            effect();
    });
}

void StandIn::change(const Json& members)
{
    state_ = merged(state_, members);
    for (const auto* direction : {"microphone", "speaker"}) {
        // Without the settings window there are no such parts to label.
        if (settings_)
            parts_[direction]->setLabel(QString("Current %1, %2").arg(direction, text(direction)));
    }
    // An existing meeting window is kept and only relabelled. "toolbar" is read while building, so
    // a change to it during a meeting waits for the next one.
    if (!flag("meeting"))
        meeting_.reset();
    else if (!meeting_)
        buildMeeting();
    if (meeting_)
        showMeeting();
    connectSound();
}

void StandIn::connectSound()
{
    const auto uid = [this](const char* direction) {
        return flag("meeting") ? deviceUids.at(text(direction)) : "none";
    };
    // `exchange` stores the new pair and returns the old one, so a change of "muted" alone leaves
    // the devices untouched. The list is empty at first, so the first change selects devices even
    // if both are "none".
    if (const QStringList wanted{uid("microphone"), uid("speaker")}; std::exchange(connected_, wanted) != wanted) {
        audio_.selectMicrophone(wanted[0]);
        audio_.selectSpeaker(wanted[1]);
    }
}

void StandIn::openSettings()
{
    // Opening the settings again destroys the earlier window. Its entries in `parts_` are replaced
    // below, before `change` uses them.
    settings_ = std::make_unique<Control>(ATK_ROLE_FRAME, "Settings");
    auto* const categories = settings_->add(new Control(ATK_ROLE_TABLE, "Category List"));
    auto* const pane = settings_->add(new Control(ATK_ROLE_SCROLL_PANE, "Audio"));
    // Hidden until the "Audio" row is pressed; until then its controls report no visible state.
    pane->hide();
    for (const QString category : {"General", "Audio", "Video"}) {
        auto* const row = categories->add(
            pressable(ATK_ROLE_TABLE_ROW, category + " row", [=] { pane->setVisible(category == "Audio"); }));
        row->add(new Control(ATK_ROLE_TABLE_CELL, {}))->add(new Control(ATK_ROLE_LABEL, category));
    }

    auto* const devices = pane->add(new Control(ATK_ROLE_PANEL, {}));
    for (const QString direction : {"speaker", "microphone"})
        parts_[direction] = devices->add(pressable(ATK_ROLE_COMBO_BOX, direction, [=, this] { openMenu(direction); }));
    settings_->setGeometry(1500, 240, 380, 420);
    settings_->show();
    // Changes no member, but fills in the labels, such as "Current speaker, Desk Speakers".
    change(Json::object());
}

void StandIn::openMenu(const QString& direction)
{
    const QStringList names = direction == "microphone" ? QStringList{"Desk Microphone", "Headset", "BlackHole 2ch"}
                                                        : QStringList{"Desk Speakers", "Headset", "BlackHole 16ch"};
    auto* const menu = new Control(ATK_ROLE_FRAME, "Menu Window");
    // Nothing else owns the menu, so closing it is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* const list = menu->add(new Control(ATK_ROLE_PANEL, {}));
    for (const auto& name : names) {
        auto* const item = list->add(pressable(ATK_ROLE_MENU_ITEM, name, [=, this] {
            menu->close();
            choose(direction, name);
        }));
        const auto selection = name == text(qPrintable(direction)) ? "Selected" : "not selected";
        // For example "Headset, not selected, Menu item, 2 of 3", while its press is recorded as
        // just "Headset".
        item->setLabel(
            QString("%1, %2, Menu item, %3 of %4").arg(name, selection).arg(names.indexOf(name) + 1).arg(names.size()));
    }
    menu->move(1500, 700);
    menu->show();
}

void StandIn::choose(const QString& direction, const QString& device)
{
    change({{direction.toStdString(), device}});
    // Taken out before it is acted on, so it applies to one choice only. If `next` brings an
    // "afterChoice" of its own, that one waits for the following choice.
    const Json next = std::exchange(state_["afterChoice"], nullptr);
    if (next.is_object())
        change(next);
    else if (next.is_string())
        std::raise(next == "hang" ? SIGSTOP : SIGKILL);
}

void StandIn::buildMeeting()
{
    meeting_ = std::make_unique<Control>(ATK_ROLE_FRAME, "Zoom Meeting");
    // One identifier serves twice: as the accessible id for programs outside, and as the key by
    // which `showMeeting` finds the control. Labels left empty here are filled by `showMeeting`,
    // which `change` calls right afterwards.
    const auto part = [this](Control* parent, const QString& identifier, Control* control) {
        atk_object_set_accessible_id(control->accessible(), qPrintable(identifier));
        return parts_[identifier] = parent->add(control);
    };
    part(meeting_.get(), "MeetingRecordingStatus", new Control(ATK_ROLE_LABEL, {}));
    part(meeting_.get(), "ownTile", new Control(ATK_ROLE_VIDEO, {}));
    meeting_->add(new Control(ATK_ROLE_VIDEO, "Ada, Computer audio unmuted, Video on"));

    auto* const people =
        meeting_->add(new Control(ATK_ROLE_PANEL, {}))->add(new Control(ATK_ROLE_TREE, "Participants list"));
    people->add(new Control(ATK_ROLE_TABLE_ROW, {}))->add(new Control(ATK_ROLE_LABEL, "Ada (Host)"));
    part(people->add(new Control(ATK_ROLE_TABLE_ROW, {})), "ownName", new Control(ATK_ROLE_LABEL, {}));

    auto* const bar = flag("toolbar") ? meeting_->add(new Control(ATK_ROLE_TOOL_BAR, {})) : meeting_.get();
    part(bar, "audio", pressable(ATK_ROLE_PUSH_BUTTON, "audio", [this] { change({{"muted", !flag("muted")}}); }));
    part(bar, "video", pressable(ATK_ROLE_PUSH_BUTTON, "Start video", [] {}));
    part(bar, "participant", pressable(ATK_ROLE_PUSH_BUTTON, "participant", [] {}));
    part(bar, "leave", pressable(ATK_ROLE_PUSH_BUTTON, "Leave", [this] {
             // Leaving destroys the meeting window and this button in it, so it waits until the
             // press has been handled. The timer's context is `home_`, which outlives the meeting
             // window.
             QTimer::singleShot(0, &home_, [this] { change({{"meeting", false}}); });
         }));
    meeting_->setGeometry(1500, 600, 400, 540);
    meeting_->show();
}

// Needs the parts made by `buildMeeting`, so it runs only while the meeting window exists.
void StandIn::showMeeting()
{
    const bool muted = flag("muted");
    // A missing count reads as 0. One gives "1 participant", and 0 or 2 take the plural.
    const auto people = integerAt(state_, "participants").value_or(0);
    // The button names what a press will do, the opposite of the present state, while the tile
    // below names the state itself.
    parts_["audio"]->setLabel(muted ? "Unmute my audio" : "Mute my audio");
    atk_object_set_description(parts_["audio"]->accessible(),
                               muted ? "Press (⇧⌘A) to unmute or hold (Space) to temporarily unmute."
                                     : "Noise removal is on. Mute my audio (⇧⌘A)");
    parts_["participant"]->setLabel(
        QString("Open participants panel, closed, %1 participant%2").arg(people).arg(people == 1 ? "" : "s"));
    parts_["MeetingRecordingStatus"]->setLabel(flag("recording") ? "Meeting recording is on"
                                                                 : "Meeting recording is off");
    parts_["ownTile"]->setLabel(text("name") + (muted ? ", Computer audio muted" : ", Computer audio unmuted") +
                                ", Video off");
    parts_["ownName"]->setLabel(text("name") + " (me)");
}

} // namespace sollerin
