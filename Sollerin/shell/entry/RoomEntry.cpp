/*
 * Runs the practice room's window, unless a room that is already running agrees to come forward
 * instead.
 */
#include "Sollerin/shell/entry/Windows.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/shell/room/PracticeRoom.h"
#include "platform/system/Session.h"

namespace sollerin {

int runRoom()
{
    const auto& settings = launchSettings();
    // Asked before the application is made, so a second start ends without opening anything.
    if (settings.practiceOnly && settings.args.isEmpty() && Reopening::ask("sollerin"))
        return exitStatus::success;
    const auto application = makeApplication(settings.offscreen ? Surface::offscreen : Surface::display);
    if (!application)
        return exitStatus::noDisplay;

    PracticeRoom room;
    // Declared after room, so it is destroyed first: its callback holds a reference to room.
    std::optional<Reopening> reopening;
    if (settings.practiceOnly && !settings.checkingRoom)
        reopening.emplace("sollerin", [&room] { room.toForeground(); });
    exitRunLoopOnSignals();
    room.launch();
    return QApplication::exec();
}

} // namespace sollerin
