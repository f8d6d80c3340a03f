#pragma once

#include "Sollerin/avatar/PortraitStyle.h"
#include "Sollerin/conversation/VoicePhase.h"
#include "Sollerin/voices/ConversationPreset.h"

namespace sollerin {

// The conversation settings that the assistant reads with "status" and changes with "configure".
struct RoomConfiguration {
    LocalHost host;
    ChatClient client;
    ConversationPreset preset;
    bool avatar;
    PortraitStyle portrait;

    static bool knowsKeys(const Json& params);
    // These settings with the request's in their place; none for an unfit value. The host is not
    // read here, because it decides which settings the request starts from.
    std::optional<RoomConfiguration> applying(const Json& params) const;
    Json fields() const;
};

// A preset under the keys of "configure".
Json presetFields(const ConversationPreset& preset);

} // namespace sollerin
