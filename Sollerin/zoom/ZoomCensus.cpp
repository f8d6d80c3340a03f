/*
 * Takes a census of Zoom's windows and searches their elements, within a deadline and fixed
 * limits. windows() ties what it finds to one enrolled process by reading the launch before and
 * after; idle() builds on it and adds that the token is the expected one and that no meeting is
 * open. ZoomSearch walks down from a root with a Match that accepts elements, checking process and
 * deadline as it goes. A failure or an exceeded limit ends a search without partial results.
 */
#include "Sollerin/zoom/ZoomCensus.h"

#include "Sollerin/zoom/MeetingWindow.h"
#include "platform/core/Clock.h"
#include "platform/core/Try.h"
#include "platform/security/Enrolment.h"

#include <algorithm>

namespace sollerin {
namespace {

// Four known titles can each be taken once, so a fifth window could not be placed.
constexpr size_t maxWindows = 4;
constexpr size_t maxChildren = 180;
// The root is depth 0, and the deepest element whose children are listed is at depth 7; going
// deeper fails the search rather than cutting it short.
constexpr int maxSearchDepth = 7;
// Shared by all levels of one search: lists of 180 and 100 children use it up exactly, and one
// child more is unsupported.
constexpr qsizetype searchBudget = 280;

const auto unavailable = std::unexpected(ReceiverFailure::unavailable);
const auto unsupported = std::unexpected(ReceiverFailure::unsupported);
const auto busy = std::unexpected(ReceiverFailure::busy);
const auto changed = std::unexpected(ReceiverFailure::changed);

bool isAmong(AccessRole role, const std::vector<AccessRole>& roles)
{
    return std::ranges::find(roles, role) != roles.end();
}

Element* slotFor(const QString& title, ZoomCensus::Windows& census)
{
    if (title == "Zoom Workplace")
        return &census.home;
    if (title == "Settings")
        return &census.settings;
    if (title == "Menu Window")
        return &census.picker;
    return title == "Zoom Meeting" ? &census.meeting : nullptr;
}

ReceiverRead<Elements> shownWindows(pid_t zoom, const ZoomSearch& search)
{
    const auto application = accessibleApplication(zoom);
    if (!application && application.error() == AccessError::disabled)
        return std::unexpected(ReceiverFailure::accessibility);
    if (!application)
        return unavailable;
    TRY(search.checked(*application));

    auto windows = (*application)->children();
    if (!windows || windows->empty() || windows->size() > maxWindows)
        return unavailable;
    return std::move(*windows);
}

} // namespace

ReceiverRead<ProcessLaunch> ZoomCensus::signedLaunch()
{
    if (!trustedForAccessibility())
        return std::unexpected(ReceiverFailure::accessibility);
    const auto running = processesOfRole(ProgramRole::zoom);
    // None running and two running are both refused: with two, it would be unclear which process
    // to read.
    if (running.size() != 1)
        return unavailable;
    // The check digests the program that runs and then reads the launch once more: a Zoom that quit or was started
    // again meanwhile fails it, and so answers "changed".
    if (!isEnrolled(running.front(), ProgramRole::zoom))
        return changed;
    return running.front().launch();
}

ReceiverRead<ZoomCensus::Windows> ZoomCensus::windows(double until)
{
    const auto launch = TRY(signedLaunch());
    const auto routes = BlackHoleRoutes::current();
    if (!routes)
        return unavailable;

    const ZoomSearch search(launch.pid, until);
    Windows census{.token = {launch, *routes}, .home = {}, .settings = {}, .picker = {}, .meeting = {}};
    for (const auto& window : TRY(shownWindows(launch.pid, search))) {
        TRY(search.checked(window));
        if (TRY(receiverAttribute(hasSheet(window))))
            return busy;
        auto* const slot = slotFor(TRY(receiverAttribute(window->label())), census);
        // An unknown title and a second window with a taken title both count as busy, because Zoom
        // is then showing something that the census cannot place.
        if (!slot || *slot)
            return busy;
        *slot = window;
    }

    // The launch from the start must still stand, so that the windows gathered in between belong
    // to one run of Zoom.
    if (TRY(signedLaunch()) != launch || uptime() >= until)
        return changed;
    return census;
}

ReceiverRead<ZoomCensus::Windows> ZoomCensus::idle(const ReceiverToken& expected, Picker picker, double until)
{
    const auto census = TRY(windows(until));
    // Asked before the busy checks, so that a restarted Zoom is reported as changed and not as
    // busy.
    if (census.token != expected)
        return changed;
    if (census.meeting || !census.home || (census.picker && picker == Picker::refused))
        return busy;
    if (TRY(receiverAttribute(census.home->role())) != AccessRole::standardWindow ||
        TRY(receiverAttribute(census.home->state())).modal)
        return busy;
    // The routes are read again after the windows; if they cannot be read, they compare unequal. A
    // deadline that passes here also answers busy.
    if (textAt(BlackHoleRoutes::callEvidence(), "routeUse") != "clear" ||
        BlackHoleRoutes::current() != census.token.routes || uptime() >= until)
        return busy;
    return census;
}

ReceiverRead<QStringList> ZoomCensus::texts(const Element& element)
{
    QStringList found;
    found.append(TRY(receiverAttribute(element->label())));
    found.append(TRY(receiverAttribute(element->value())));
    // An element whose label and value both say Audio yields two entries: labelled() accepts it,
    // exactly() does not.
    found.removeAll(QString());
    return found;
}

// Lives for one find() call and refers to its arguments; the whole recursion draws on the one
// budget.
struct ZoomSearch::Scan {
    const std::vector<AccessRole>& through;
    const Match& match;
    qsizetype budget = searchBudget;
    Elements found = {};
};

ZoomSearch::ZoomSearch(pid_t zoom, double until)
    : zoom_(zoom)
    , until_(until)
{
}

ZoomSearch::Match ZoomSearch::labelled(std::vector<AccessRole> roles, QString text)
{
    return [roles = std::move(roles), text = std::move(text)](const Element& element,
                                                              AccessRole role) -> ReceiverRead<bool> {
        return isAmong(role, roles) && TRY(ZoomCensus::texts(element)).contains(text);
    };
}

ZoomSearch::Match ZoomSearch::exactly(std::vector<AccessRole> roles, QString text)
{
    return [roles = std::move(roles), text = std::move(text)](const Element& element,
                                                              AccessRole role) -> ReceiverRead<bool> {
        return isAmong(role, roles) && TRY(ZoomCensus::texts(element)) == QStringList{text};
    };
}

ZoomSearch::Match ZoomSearch::ofRole(std::vector<AccessRole> roles)
{
    return [roles = std::move(roles)](const Element&, AccessRole role) -> ReceiverRead<bool> {
        return isAmong(role, roles);
    };
}

ReceiverRead<void> ZoomSearch::checked(const Element& element) const
{
    if (uptime() >= until_ || element->process() != zoom_)
        return unavailable;
    return {};
}

ReceiverRead<Elements> ZoomSearch::children(const Element& element) const
{
    TRY(checked(element));
    const auto children = TRY(receiverAttribute(element->children()));
    if (children.size() > maxChildren)
        return unsupported;
    for (const auto& child : children)
        TRY(checked(child));
    return children;
}

ReceiverRead<Elements> ZoomSearch::find(const Element& root, const std::vector<AccessRole>& through,
                                        const Match& match) const
{
    Scan state{through, match};
    TRY(scan(root, 0, state));
    return state.found;
}

ReceiverRead<Element> ZoomSearch::findOne(const Element& root, const std::vector<AccessRole>& through,
                                          const Match& match) const
{
    const auto found = TRY(find(root, through, match));
    if (found.size() != 1)
        return unsupported;
    return found.front();
}

ReceiverRead<void> ZoomSearch::scan(const Element& element, int depth, Scan& state) const
{
    if (depth > maxSearchDepth)
        return unsupported;
    const auto below = TRY(children(element));
    // Paid before the children are looked at, so a level that breaks the budget has none of its
    // children matched.
    state.budget -= std::ssize(below);
    if (state.budget < 0)
        return unsupported;

    for (const auto& child : below) {
        // Checked again although children() did so: searching an earlier sibling may have used up
        // the time.
        TRY(checked(child));
        const auto role = TRY(receiverAttribute(child->role()));
        // A match is not searched further, so matches never nest, and they are collected in the
        // order of the tree.
        if (TRY(state.match(child, role)))
            state.found.push_back(child);
        else if (isAmong(role, state.through))
            TRY(scan(child, depth + 1, state));
    }
    return {};
}

} // namespace sollerin
