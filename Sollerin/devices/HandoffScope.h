#pragma once

#include "Sollerin/listening/SoloRules.h"

namespace sollerin {

// The words that tell the user what a handover of the devices will let the assistant do.
struct HandoffScope {
    struct Terms {
        QString client;
        bool contextual = false;
        bool keepOpen = false;
        bool accessibility = false;
        bool webcam = false;
        bool showAgent = false;
        bool showModel = false;
        bool remember = false;
        bool dyad = false;
        SoloIdle idle = SoloIdle::twoMinutes;
        QString interruptionMode;
        // The user's tick, which only a proposal has.
        std::optional<bool> requestControl;
        bool askedBefore = false;
    };

    static constexpr auto title = "I consent to my AI agent fully controlling Sollerin™";
    static constexpr auto confirmation =
        "I’m alone with my AI, have tested both audio directions and allow this session. My chat has 90 seconds to start. Private Stage can keep four turns in memory and present slides to the window or AI camera. Stop Screen ends only that access. I’ll withdraw if anyone joins.";

    explicit HandoffScope(const Terms& terms);

    // The assistant may also mute and unmute the AI participant in Zoom.
    bool zoomControl;
    // All of it in one paragraph.
    QString text;
    QString audio;
    QString speech;
    QString camera;
    QString receiver;
    QString duration;
};

} // namespace sollerin
