#pragma once

#include "Sollerin/conversation/VoicePhase.h"

// The texts that the user pastes into a chat to pair it with a voice session.
namespace sollerin {

// Every request of a paired session contains this paragraph.
extern const QString assistantAuthority;
extern const QString zoomInputGuidance;

// How long the chat is told that the conversation lasts.
enum class ChatLength { limited, ongoing, untilStopped };

struct InvitationRequest {
    ChatClient client;
    QString instance;
    QString challenge;
    ChatLength length;

    QString text() const;
};

struct ScriptRequest {
    ChatClient client;
    QString script;
    QString code;
    QString displayName;
    ChatLength length;
    bool contextual = false;
    bool directZoom = false;

    QString text() const;
};

struct VoiceTestRequest {
    QString script;
    QString code;
    int turnLimit;

    QString text() const;
};

} // namespace sollerin
