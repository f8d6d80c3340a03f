/*
 * Searches the meeting window for the microphone button and reports whether the microphone is
 * muted. Walk collects evidence in one bounded pass, either from named toolbars or from buttons
 * lying directly in the window, and choose then accepts one layout. Labels, help texts and video
 * tiles have to agree; doubt, a spent budget or a passed deadline ends in a refusal rather than a
 * guess. The text rules are plain functions and FlatBar, which work on strings without touching
 * the window.
 */
#include "Sollerin/zoom/MuteButtonFinder.h"

#include "platform/core/Clock.h"
#include "platform/core/Try.h"

#include <algorithm>

namespace sollerin {
namespace {

// Counts the children over the whole walk, not per container.
constexpr qsizetype maxWalkedElements = 220;
constexpr int maxWalkDepth = 10;

const auto noControl = std::unexpected(ZoomBlock::control);

bool mentionsMute(const QStringList& labels)
{
    // Also matches "unmute", which contains "mute".
    return std::ranges::any_of(labels, [](const QString& label) { return label.toLower().contains("mute"); });
}

bool allRead(const QStringList& labels, const QString& text)
{
    // An empty list does not count as read.
    return !labels.isEmpty() && labels.count(text) == labels.size();
}

// Returns whether the microphone is muted; a disabled, ambiguous or unpressable button is an error
// instead.
ZoomRead<bool> enabledState(const Element& button)
{
    if (!TRY(attribute(button->state())).enabled)
        return noControl;
    const auto muted = micState(TRY(labels(button)));
    if (!muted || button->canPress() != true)
        return noControl;
    return *muted;
}

// Both lists have the same order, so an index found in the labels picks the button.
struct Toolbar {
    Elements buttons;
    QList<QStringList> labels;
};

class Walk {
public:
    Walk(pid_t zoom, double deadline)
        : zoom_(zoom)
        , deadline_(deadline)
    {
    }

    ZoomRead<void> walk(const Element& element, int depth, std::optional<size_t> toolbar)
    {
        if (uptime() >= deadline_ || depth >= maxWalkDepth)
            return noControl;
        const auto children = TRY(attribute(element->children()));
        // Charged before the children are visited: 200 children followed by 30 more exceed 220 and
        // fail the whole walk, so a partial view is not used for a choice.
        budget_ -= std::ssize(children);
        if (budget_ < 0)
            return noControl;
        for (const auto& child : children)
            TRY(visit(child, depth, toolbar));
        return {};
    }

    ZoomRead<MuteButton> choose()
    {
        // Toolbars without a mute label are no candidates and must not make the choice ambiguous.
        std::erase_if(toolbars_,
                      [](const Toolbar& toolbar) { return std::ranges::none_of(toolbar.labels, mentionsMute); });
        if (bar_.present()) {
            const auto muted = bar_.verified();
            // A toolbar that mentions mute beside the flat bar is a contradiction. The button is
            // also read again, since its state may have changed since the walk.
            if (!toolbars_.empty() || !audio_ || !muted || TRY(enabledState(audio_)) != *muted)
                return noControl;
            return MuteButton{audio_, *muted};
        }

        // With two candidate toolbars there is no choice.
        const auto index = toolbars_.size() == 1 ? toolbarMic(toolbars_.front().labels) : std::nullopt;
        if (!index)
            return noControl;
        const auto& button = toolbars_.front().buttons[size_t(*index)];
        const bool muted = TRY(enabledState(button));
        return MuteButton{button, muted};
    }

private:
    ZoomRead<void> visit(const Element& child, int depth, std::optional<size_t> toolbar)
    {
        if (uptime() >= deadline_ || child->process() != zoom_)
            return noControl;
        const auto role = TRY(attribute(child->role()));
        // An overlay met at any depth of the walk ends it, since it may cover the controls.
        if (isOverlay(role))
            return std::unexpected(ZoomBlock::room);

        // Other roles are not descended into.
        if (role == AccessRole::toolbar || role == AccessRole::group || role == AccessRole::splitGroup)
            return enter(child, role, depth, toolbar);
        // Depth 0 means a direct child of the window, where the flat layout has its tiles and
        // buttons.
        if (role == AccessRole::videoRender && depth == 0) {
            bar_.render(TRY(attribute(child->label())));
        } else if (role == AccessRole::button && depth == 0) {
            return readFlatButton(child);
        } else if (role == AccessRole::button && toolbar) {
            toolbars_[*toolbar].labels.append(TRY(labels(child)));
            toolbars_[*toolbar].buttons.push_back(child);
        }
        return {};
    }

    ZoomRead<void> enter(const Element& container, AccessRole role, int depth, std::optional<size_t> toolbar)
    {
        static const QStringList toolbarNames{"Meeting controls", "Meeting Controls", "Meeting toolbar"};
        // A nested toolbar gets its own entry, while a plain group passes on the one it lies in.
        // The entry is handed down as an index because growing the vector would invalidate a
        // reference.
        if (toolbarNames.contains(TRY(attribute(container->label()))) || role == AccessRole::toolbar) {
            toolbar = toolbars_.size();
            toolbars_.emplace_back();
        }
        return walk(container, depth + 1, toolbar);
    }

    ZoomRead<void> readFlatButton(const Element& button)
    {
        const auto id = TRY(attribute(button->identifier()));
        QString help;
        // The help text is read for this button alone, because the flat bar uses it just to
        // confirm the microphone state.
        if (id == "audio") {
            audio_ = button;
            help = TRY(attribute(button->help()));
        }
        bar_.button(id, TRY(labels(button)), help);
        return {};
    }

    pid_t zoom_;
    double deadline_;
    qsizetype budget_ = maxWalkedElements;
    FlatBar bar_;
    std::vector<Toolbar> toolbars_;
    Element audio_;
};

} // namespace

ZoomRead<MuteButton> findMuteButton(const Element& window, pid_t zoom, double deadline)
{
    Walk walk(zoom, deadline);
    TRY(walk.walk(window, 0, std::nullopt));
    return walk.choose();
}

std::optional<bool> micState(const QStringList& labels)
{
    static const QStringList neutral{"", "audio", "microphone"};
    static const QStringList shortcuts{" (⇧⌘a)", " (⌘⇧a)", " ⇧⌘a", " ⌘⇧a"};
    static const QStringList offersUnmute{"unmute", "unmute audio", "unmute my audio", "unmute my microphone"};
    static const QStringList offersMute{"mute", "mute audio", "mute my audio", "mute my microphone"};

    std::optional<bool> state;
    for (const auto& label : labels) {
        // A label names the action on offer, so "Unmute" means muted. "Mute (⇧⌘A)" becomes "mute
        // (⇧⌘a)", loses its shortcut and yields false.
        auto text = label.trimmed().toLower();
        if (neutral.contains(text))
            continue;
        for (const auto& shortcut : shortcuts) {
            if (text.endsWith(shortcut))
                text.chop(shortcut.size());
        }
        const bool muted = offersUnmute.contains(text);
        // An unfamiliar text, or two labels that offer opposite actions, gives no state. An empty
        // state equals neither value, so the first label cannot conflict.
        if ((!muted && !offersMute.contains(text)) || state == !muted)
            return std::nullopt;
        state = muted;
    }
    return state;
}

std::optional<qsizetype> toolbarMic(const QList<QStringList>& buttons)
{
    static const QStringList videoLabels{"start video", "stop video", "start my video", "stop my video"};
    const auto isVideo = [](const QStringList& labels) {
        return std::ranges::any_of(labels, [](const QString& label) { return videoLabels.contains(label.toLower()); });
    };

    // The video button confirms that this is the bar with the meeting controls. "Mute" followed by
    // "Stop Video" gives index 0.
    if (std::ranges::count_if(buttons, mentionsMute) != 1 || std::ranges::none_of(buttons, isVideo))
        return std::nullopt;
    const auto microphone = std::ranges::find_if(buttons, mentionsMute);
    return micState(*microphone) ? std::optional(microphone - buttons.begin()) : std::nullopt;
}

std::optional<bool> flatMicState(const QStringList& labels, const QString& help)
{
    const auto muted = micState(labels);
    // Stricter than micState: the label must match in case, and the help text must match as a
    // whole.
    if (muted == true && labels.contains("Unmute my audio") &&
        help == "Press (⇧⌘A) to unmute or hold (Space) to temporarily unmute.")
        return true;
    if (muted == false && labels.contains("Mute my audio") && help == "Noise removal is on. Mute my audio (⇧⌘A)")
        return false;
    return std::nullopt;
}

const QSet<QString>& FlatBar::ids()
{
    static const QSet<QString> identifiers{"audio", "video", "leave", "participant"};
    return identifiers;
}

void FlatBar::button(const QString& id, const QStringList& labels, const QString& help)
{
    // The flag is never cleared, so one contradictory button spoils the bar for good. The call
    // stands on the right of |=, so it still runs once the flag is set.
    invalid_ |= !takeButton(id, labels, help);
}

void FlatBar::render(const QString& description)
{
    ++renders_;
    invalid_ |= !takeTile(description);
}

std::optional<bool> FlatBar::verified() const
{
    // Both sources must tell the same story: all four buttons, two tiles, and one tile of our own
    // with the same microphone and video state as the buttons. Without such a tile its values stay
    // empty and differ from the buttons' values.
    const bool agreed = seen_ == ids() && renders_ == 2 && video_ && muted_ == tileMuted_ && video_ == tileVideo_;
    return !invalid_ && agreed ? muted_ : std::nullopt;
}

bool FlatBar::takeButton(const QString& id, const QStringList& labels, const QString& help)
{
    // Further buttons are tolerated unless they mention mute, which would make the microphone
    // button ambiguous.
    if (!ids().contains(id))
        return !mentionsMute(labels);
    if (seen_.contains(id))
        return false;
    seen_.insert(id);

    if (id == "audio") {
        muted_ = flatMicState(labels, help);
        return muted_.has_value();
    }
    if (id == "video") {
        // Also false for an unfamiliar label; the return value then marks the bar invalid, so that
        // false is not used.
        video_ = allRead(labels, "Stop video");
        return *video_ || allRead(labels, "Start video");
    }
    // The fixed count of 2 participants goes with the two tiles that verified expects.
    return allRead(labels, id == "leave" ? "Leave" : "Open participants panel, closed, 2 participants");
}

bool FlatBar::takeTile(const QString& description)
{
    const auto parts = description.split(", ");
    // Expects a name, an audio state and a video state. A name that itself contains a comma and a
    // space gives more parts and is refused.
    if (parts.size() != 3 || parts[0].isEmpty())
        return false;
    const bool muted = parts[1] == "Computer audio muted";
    const bool video = parts[2] == "Video on";
    if ((!muted && parts[1] != "Computer audio unmuted") || (!video && parts[2] != "Video off"))
        return false;

    const auto& name = parts[0];
    // Another participant's tile needs just a valid form; its state is not kept.
    if (!name.contains("Sollerin", Qt::CaseInsensitive))
        return true;
    // Refuses a second tile of our own, and a name that mentions the word without one of the exact
    // endings.
    if (tileMuted_ ||
        !(name.endsWith(" - Sollerin™") || name.endsWith(" · Sollerin™") || name.endsWith(" — Sollerin™")))
        return false;
    tileMuted_ = muted;
    tileVideo_ = video;
    return true;
}

} // namespace sollerin
