/*
 * Finds the one usable meeting window among the windows of a Zoom process and gives a reason when
 * there is none. It reads through the accessibility service, and TRY passes the first failure
 * straight to the caller. The title rule is kept apart in meetingWindow, which works on plain
 * strings.
 */
#include "Sollerin/zoom/MeetingWindow.h"

#include "platform/core/Try.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

constexpr size_t maxWindows = 4;

const auto noRoom = std::unexpected(ZoomBlock::room);

} // namespace

bool trustedForAccessibility()
{
    return permissionStatus(Permission::accessibility) == PermissionStatus::authorized;
}

ZoomRead<QStringList> labels(const Element& element)
{
    // An empty label yields an empty list, so callers can tell "no label" from a blank one.
    const auto label = TRY(attribute(element->label()));
    return label.isEmpty() ? QStringList() : QStringList{label};
}

bool isOverlay(AccessRole role)
{
    return isOneOf(role, AccessRole::dialog, AccessRole::alert, AccessRole::popover);
}

Accessed<bool> hasSheet(const Element& window)
{
    // Looks at direct children only, and unlike isOverlay does not count a popover.
    for (const auto& child : TRY(window->children())) {
        if (isOneOf(TRY(child->role()), AccessRole::dialog, AccessRole::alert))
            return true;
    }
    return false;
}

std::optional<qsizetype> meetingWindow(const QStringList& titles)
{
    auto others = titles;
    others.removeIf([](const QString& title) { return isOneOf(title, "Zoom Workplace", "Zoom"); });
    // Exactly one title may remain. "Zoom Workplace" and "Zoom Meeting" give index 1; two meeting
    // windows or a stranger's title give none. The last two spellings differ in hyphen and dash.
    if (others.size() != 1 ||
        !isOneOf(others.first(), "Zoom Meeting", "Zoom Workplace - Zoom Meeting", "Zoom Workplace – Zoom Meeting"))
        return std::nullopt;
    return titles.indexOf(others.first());
}

ZoomRead<Element> findMeetingWindow(pid_t zoom, const std::function<ZoomRead<void>(const Element&)>& check)
{
    const auto application = accessibleApplication(zoom);
    if (!application)
        return std::unexpected(application.error() == AccessError::disabled ? ZoomBlock::accessibility
                                                                            : ZoomBlock::room);
    TRY(check(*application));
    const auto windows = TRY(attribute((*application)->children()));
    if (windows.size() > maxWindows)
        return noRoom;

    QStringList titles;
    for (const auto& window : windows) {
        TRY(check(window));
        // One dialog or modal window rules out the whole set, even beside a proper meeting window.
        if (TRY(attribute(window->role())) != AccessRole::standardWindow || TRY(attribute(window->state())).modal)
            return noRoom;
        // One title per window in the same order, so the index found below fits both lists.
        titles.append(TRY(attribute(window->label())));
    }

    const auto index = meetingWindow(titles);
    if (!index)
        return noRoom;
    const auto& room = windows[size_t(*index)];
    if (TRY(attribute(room->state())).minimized || TRY(attribute(hasSheet(room))))
        return noRoom;
    return room;
}

} // namespace sollerin
