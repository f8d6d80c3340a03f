#pragma once

#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/voices/ResponseMode.h"
#include "Sollerin/voices/VoiceEngine.h"

namespace sollerin {

// One set of conversation choices, which can be kept as the favourite of a built-in host.
struct ConversationPreset {
    VoiceEngine voice = VoiceEngine::automatic;
    AvatarQuality::Mode graphics = AvatarQuality::Mode::automatic;
    ResponseMode response = ResponseMode::responsive;
    bool earlySpeech = false;
    bool threeD = false;

    static std::optional<ConversationPreset> favorite(LocalHost host, const Defaults& defaults = Defaults::standard());
    void remember(LocalHost host, Defaults& defaults = Defaults::standard()) const;
    // Stores every choice but `graphics`, which the caller hands to the quality governor.
    void apply(LocalHost host, Defaults& defaults = Defaults::standard()) const;

    static bool selfTest();

    bool operator==(const ConversationPreset&) const = default;
};

} // namespace sollerin
