/*
 * Finds its way through Zoom's accessibility tree to read the device shown for each audio
 * direction, to choose another one, and to match the local participant's name in a meeting. A
 * caller takes the token from inspect() and hands it to read() or set(), which build a
 * SettingsWalk for the one call. The walk first reaches the audio pane, opening the settings
 * window or selecting the Audio category where needed, and takes a fresh idle census before it
 * presses or selects. A failed step ends the call and undoes nothing, so windows opened by then
 * are left as they are.
 */
#include "Sollerin/zoom/WorkplaceReceiver.h"

#include "Sollerin/zoom/ReceiverLabels.h"
#include "Sollerin/zoom/ZoomCensus.h"
#include "platform/core/Clock.h"
#include "platform/core/Try.h"

#include <map>
#include <thread>

namespace sollerin {
namespace {

using namespace std::chrono_literals;
using enum AccessRole;
using ZoomCensus::Picker;

// The time that Zoom gets to show the effect of each kind of press.
constexpr auto settingsPause = 180ms;
constexpr auto categoryPause = 100ms;
constexpr auto deviceButtonPause = 80ms;
constexpr auto menuItemPause = 120ms;

const auto changed = std::unexpected(ReceiverFailure::changed);
const auto unsupported = std::unexpected(ReceiverFailure::unsupported);
const auto openSettings = std::unexpected(ReceiverFailure::openSettings);

struct DeviceButtons {
    ReceiverPair pair;
    std::map<ReceiverDirection, Element> buttons;
};

// The way through Zoom's settings for one read or one choice.
class SettingsWalk {
public:
    // Token and limits are held by reference, so a walk must not outlive the call that made it.
    SettingsWalk(const ReceiverToken& token, const ReceiverLimits& limits)
        : token_(token)
        , limits_(limits)
        , search_(token.launch.pid, limits.until)
    {
    }

    ReceiverRead<ReceiverPair> read() const
    {
        const auto pane = TRY(audioPane());
        const auto pair = TRY(buttons(pane)).pair;
        // The closing census confirms that Zoom is still the same and idle after the names were
        // read; a settings window closed meanwhile makes them stale.
        if (!limits_.valid() || !TRY(quiet()).settings)
            return changed;
        return pair;
    }

    // The pair in from is what the caller last read. It is compared before the menu opens and
    // again just before the item is pressed, so a change in between stops the call.
    ReceiverRead<void> set(ReceiverDirection direction, const QString& device, const ReceiverPair& from) const
    {
        const auto pane = TRY(audioPane());
        const auto found = TRY(buttons(pane));
        if (found.pair != from)
            return changed;
        const auto settings = TRY(quiet()).settings;
        if (!settings)
            return changed;
        TRY(press(found.buttons.at(direction), deviceButtonPause));

        // The device button has just opened the menu, so an open picker is expected from here on;
        // before that press it would have meant busy.
        const auto opened = TRY(quiet(Picker::allowed));
        if (!opened.picker || !sameElement(opened.settings, settings))
            return changed;
        const auto item = TRY(menuItem(opened.picker, device, from[direction]));

        if (!sameElement(TRY(quiet(Picker::allowed)).picker, opened.picker) || TRY(buttons(pane)).pair != from)
            return changed;
        // The new name is not read back here; success means that Zoom took the press.
        return press(item, menuItemPause);
    }

private:
    ReceiverRead<ZoomCensus::Windows> quiet(Picker picker = Picker::refused) const
    {
        return ZoomCensus::idle(token_, picker, limits_.until);
    }

    bool authorized() const { return limits_.valid() && uptime() < limits_.until; }

    ReceiverRead<void> press(const Element& control, std::chrono::milliseconds pause) const
    {
        TRY(search_.checked(control));
        if (control->canPress() != true || !TRY(receiverAttribute(control->state())).enabled)
            return unsupported;
        // Time and process are checked last, right before the press. A signedLaunch() that failed
        // compares unequal to the launch, so it also ends as expired.
        if (!authorized() || ZoomCensus::signedLaunch() != token_.launch)
            return std::unexpected(ReceiverFailure::expired);
        // Failures up to here left the control untouched; after a failed press() that cannot be
        // said, hence the separate answer.
        if (!control->press())
            return std::unexpected(ReceiverFailure::uncertain);
        std::this_thread::sleep_for(pause);
        return {};
    }

    ReceiverRead<Element> audioPane() const
    {
        const auto census = TRY(quiet());
        const auto settings = census.settings ? census.settings : TRY(openSettingsWindow(census.home));
        if (TRY(receiverAttribute(settings->state())).minimized)
            return openSettings;

        const auto panes = [&] {
            return search_.find(settings, {group, splitGroup}, ZoomSearch::labelled({scrollArea}, "Audio"));
        };
        auto found = TRY(panes());
        // The category is selected just when no pane was found. One pane is returned at once, and
        // two are unsupported without touching the list.
        if (found.empty()) {
            TRY(selectAudioCategory(settings));
            found = TRY(panes());
        }
        if (found.size() != 1)
            return unsupported;
        return found.front();
    }

    ReceiverRead<Element> openSettingsWindow(const Element& home) const
    {
        // With no roles to look through, the search covers the home window's direct children
        // alone.
        const auto opener = TRY(search_.findOne(home, {}, ZoomSearch::exactly({button}, "Settings")));
        if (!sameElement(TRY(quiet()).home, home))
            return changed;
        TRY(press(opener, settingsPause));

        const auto settings = TRY(quiet()).settings;
        if (!settings)
            return openSettings;
        return settings;
    }

    ReceiverRead<void> selectAudioCategory(const Element& settings) const
    {
        const auto categories = TRY(
            search_.findOne(settings, {group, scrollArea, splitGroup}, ZoomSearch::labelled({table}, "Category List")));
        // A matching cell is not searched further, so a cell that says Audio and holds a static
        // text that says Audio counts once. Two separate matches in a row reject it.
        const auto isAudioRow = [this](const Element& element, AccessRole role) -> ReceiverRead<bool> {
            return role == row &&
                   TRY(search_.find(element, {cell}, ZoomSearch::exactly({cell, staticText}, "Audio"))).size() == 1;
        };
        const auto audioRow = TRY(search_.findOne(categories, {}, isAudioRow));

        // Whatever stops the selection, Zoom's settings could not be switched to Audio.
        const auto census = quiet();
        if (!census || !sameElement(census->settings, settings) || !authorized() || !audioRow->select())
            return openSettings;
        std::this_thread::sleep_for(categoryPause);
        return {};
    }

    ReceiverRead<DeviceButtons> buttons(const Element& pane) const
    {
        DeviceButtons found;
        for (const auto& control : TRY(search_.find(pane, {group}, ZoomSearch::ofRole({menuButton, popUpButton})))) {
            const auto texts = TRY(ZoomCensus::texts(control));
            for (const auto direction : receiverDirections) {
                const auto name = ReceiverLabels::device(texts, direction);
                if (!name)
                    continue;
                // emplace() keeps the first button and reports the second, so two controls for one
                // direction are refused rather than one being picked.
                if (!found.buttons.emplace(direction, control).second)
                    return unsupported;
                found.pair[direction] = *name;
            }
        }
        if (found.buttons.size() != receiverDirections.size())
            return openSettings;
        return found;
    }

    // Example: with A selected and B and C beside it, asking for B while current is A gives
    // matches {B} and selected {A}, and B is returned. Asking for A finds no match, since the
    // selected item is kept apart, and ends as unsupported.
    ReceiverRead<Element> menuItem(const Element& menu, const QString& device, const QString& current) const
    {
        const auto isItem = [](const Element& element, AccessRole) -> ReceiverRead<bool> {
            return ReceiverLabels::option(TRY(ZoomCensus::texts(element))).has_value();
        };
        Elements matches;
        QStringList selected;
        for (const auto& item : TRY(search_.find(menu, {table, row, cell, group}, isItem))) {
            const auto option = ReceiverLabels::option(TRY(ZoomCensus::texts(item)));
            // The texts are read again after the search, so an item that stopped being an option
            // in between shows up here.
            if (!option)
                return changed;
            if (option->selected)
                selected.append(option->name);
            else if (option->name == device)
                matches.push_back(item);
        }
        if (matches.size() != 1)
            return unsupported;
        if (selected != QStringList{current})
            return changed;
        return matches.front();
    }

    const ReceiverToken& token_;
    const ReceiverLimits& limits_;
    ZoomSearch search_;
};

ReceiverRead<QString> matchName(const Element& meeting, const ZoomSearch& search, const QString& expected)
{
    const auto list = TRY(
        search.findOne(meeting, {group, splitGroup, scrollArea}, ZoomSearch::labelled({outline}, "Participants list")));
    QStringList names;
    for (const auto& entry : TRY(search.find(list, {row, cell, group}, ZoomSearch::ofRole({staticText}))))
        names += TRY(ZoomCensus::texts(entry));
    return ReceiverLabels::localName(names, expected);
}

} // namespace

ReceiverRead<ReceiverUse> WorkplaceReceiver::inspect(double until)
{
    const auto census = TRY(ZoomCensus::windows(until));
    // Without a meeting Zoom must be idle. With one it cannot be, so instead the routes must name
    // Zoom as the peer and the launch is read once more.
    if (!census.meeting)
        TRY(ZoomCensus::idle(census.token, Picker::refused, until));
    else if (!census.token.routes.verifiedZoomDuplexPeer() || ZoomCensus::signedLaunch() != census.token.launch)
        return changed;
    return ReceiverUse{census.token, census.meeting};
}

ReceiverRead<ReceiverPair> WorkplaceReceiver::read(const ReceiverToken& token, const ReceiverLimits& limits)
{
    return SettingsWalk(token, limits).read();
}

ReceiverRead<void> WorkplaceReceiver::set(ReceiverDirection direction, const QString& device, const ReceiverPair& from,
                                          const ReceiverToken& token, const ReceiverLimits& limits)
{
    return SettingsWalk(token, limits).set(direction, device, from);
}

ReceiverRead<QString> WorkplaceReceiver::selfName(const QString& expected, double until) const
{
    const auto first = TRY(ZoomCensus::windows(until));
    if (!first.meeting || first.picker || !first.token.routes.verifiedZoomDuplexPeer())
        return changed;
    const ZoomSearch search(first.token.launch.pid, until);
    const auto answer = TRY(matchName(first.meeting, search, expected));

    const auto second = TRY(ZoomCensus::windows(until));
    if (second.token != first.token || !sameElement(second.meeting, first.meeting) ||
        !second.token.routes.verifiedZoomDuplexPeer())
        return changed;
    // Two equal answers are required, since the participant list may change between the readings;
    // an answer at the deadline itself is too late.
    if (TRY(matchName(second.meeting, search, expected)) != answer || uptime() >= until)
        return changed;
    return answer;
}

} // namespace sollerin
