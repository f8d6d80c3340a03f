#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/shell/room/ControlCall.h"
#include "Sollerin/zoom/EmbeddedRoomWindow.h"

namespace sollerin {
namespace {

Reply meetingRoom(const ControlCall& call)
{
    if (call.params.size() != 1 || !isOneOf(call.verb(), "open_rehearsal", "close"))
        return refuse(Refusal::invalid);
    auto& rehearsal = EmbeddedRoomWindow::shared();
    if (call.verb() == "close")
        rehearsal.stop();
    else if (!rehearsal.open())
        return refuse(Refusal::unavailable);
    return succeed({{"open", rehearsal.isOpen()}, {"rehearsal", true}, {"liveJoin", false}});
}

} // namespace

Reply PracticeRoom::realtimeTool(const ControlCall& call)
{
    if (call.is("meeting_room"))
        return meetingRoom(call);
    return refuse(Refusal::unavailable);
}

} // namespace sollerin
