#pragma once

#include "platform/core/Json.h"
#include "tests/support/meeting/MeetingAudio.h"
#include "tests/support/zoom/Control.h"

namespace sollerin {

// A meeting client with the windows, controls and labels that Sollerin looks for in Zoom Workplace, and with real sound
// on its chosen devices while it is in a meeting. MeetingClient.h lists the members of its state.
class StandIn {
public:
    StandIn();

    const Json& state() const { return state_; }
    void change(const Json& members);
    MeetingAudio& audio() { return audio_; }

private:
    QString text(const char* key) const { return textAt(state_, key).value_or(QString()); }
    bool flag(const char* key) const { return boolAt(state_, key) == true; }
    Control* pressable(AtkRole role, const QString& name, std::function<void()> effect);

    void openSettings();
    void openMenu(const QString& direction);
    void choose(const QString& direction, const QString& device);
    void buildMeeting();
    void showMeeting();
    void connectSound();

    Json state_;
    MeetingAudio audio_;
    QStringList connected_;
    Control home_{ATK_ROLE_FRAME, "Zoom Workplace"};
    std::unique_ptr<Control> settings_;
    std::unique_ptr<Control> meeting_;
    std::map<QString, Control*> parts_;
};

} // namespace sollerin
