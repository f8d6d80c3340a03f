#pragma once

#include "platform/access/Accessible.h"
#include "platform/core/Words.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace sollerin {

// Why a reader of the meeting window gave no answer.
enum class ZoomBlock { accessibility, route, room, control, denied, expired, changed, uncertain };

inline constexpr auto zoomBlockWords = words<ZoomBlock>({
    {ZoomBlock::accessibility, "accessibility"},
    {ZoomBlock::route, "route"},
    {ZoomBlock::room, "room"},
    {ZoomBlock::control, "control"},
    {ZoomBlock::denied, "denied"},
    {ZoomBlock::expired, "expired"},
    {ZoomBlock::changed, "changed"},
    {ZoomBlock::uncertain, "uncertain"},
});

template <typename Value>
using ZoomRead = std::expected<Value, ZoomBlock>;

// The rule by which the readers of the meeting window take an answer of the accessibility service.
template <typename Value>
ZoomRead<Value> attribute(Accessed<Value> answer)
{
    if (!answer)
        return std::unexpected(answer.error() == AccessError::disabled ? ZoomBlock::accessibility : ZoomBlock::control);
    return std::move(*answer);
}

// Whether the user lets this application read and operate others.
bool trustedForAccessibility();

ZoomRead<QStringList> labels(const Element& element);
// Something that covers the window until the user has dealt with it.
bool isOverlay(AccessRole role);
Accessed<bool> hasSheet(const Element& window);

// The index of the meeting window among the titles of all of Zoom's windows.
std::optional<qsizetype> meetingWindow(const QStringList& titles);
// Zoom's one meeting window, shown and uncovered. `check` is the reader's own test of each element before it is read.
ZoomRead<Element> findMeetingWindow(pid_t zoom, const std::function<ZoomRead<void>(const Element&)>& check);

} // namespace sollerin
