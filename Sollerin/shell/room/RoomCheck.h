#pragma once

#include "Sollerin/shell/room/PracticeRoom.h"

#include <source_location>

namespace sollerin {

// Drives the real main window through scripted scenarios, off screen, and ends the process with a picture of it or at
// the first expectation that fails. It starts no device, conversation or connection, and stores nothing.
class RoomCheck {
public:
    explicit RoomCheck(PracticeRoom& room)
        : room_(room)
    {
    }

    [[noreturn]] void run(const QString& option);

private:
    using Peer = DeviceStartPeer;

    static void expect(bool holds, std::source_location place = std::source_location::current());
    static bool apart(std::initializer_list<const QWidget*> widgets);
    static bool liesInside(const QWidget* widget);
    static HostProfile orla() { return {"orla", "Orla", "Orla", "divu", "2d", "heart"}; }

    // RoomCheck.cpp
    void slide();
    void otherChecks();
    void timingPlans();
    void personalControls();
    void profiles();
    void activate(const HostProfile& profile);
    void clients();
    void showFixtures();
    void drawer(ControlPanel::Page page);
    void slideAndCamera();

    // RoomCheckHandover.cpp
    std::shared_ptr<LiveVoice> installSession();
    void withdrawal();
    enum class Ending { revokedThenDone, interruptedThenStopped };
    void deviceLoss(Ending ending);
    void requestCard();
    void requestVariants();
    void delegatedControls();
    void stagePrompt();

    PracticeRoom& room_;
};

} // namespace sollerin
