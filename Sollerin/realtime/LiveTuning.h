#pragma once

#include "platform/core/Json.h"

namespace sollerin {

// What the user can adjust about realtime sessions.
struct LiveTuning {
    // The quiet that a host switch waits for, and how long it may take.
    int quietMs = 600;
    int switchTimeoutSeconds = 30;
    // "adaptive", "provider" or "local".
    QString voiceMode = "adaptive";
    int speechThresholdDb = -42;
    int speechAttackMs = 20;
    int speechReleaseMs = 300;
    // Of the session's meter.
    int sampleSeconds = 10;
    int sampleCapacity = 120;
    bool showBuild = true;
    // "standard" or "large".
    QString brandSize = "large";
    bool expressive = true;
    bool fastCues = true;

    // A copy with all of the patch applied; none for an empty patch or one with any fault.
    std::optional<LiveTuning> applying(const Json& patch) const;

    // Exactly the keys that a patch may have.
    Json fields() const;
    // What the worker is told.
    Json speech() const;

    // The stored form, in which the two face switches appear only when they are off.
    Json encode() const;
    static std::optional<LiveTuning> decode(const Json& stored);

    bool operator==(const LiveTuning&) const = default;
};

} // namespace sollerin
