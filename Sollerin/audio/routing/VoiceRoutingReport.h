#pragma once

#include "Sollerin/audio/routing/CodexVoiceCheck.h"
#include "Sollerin/audio/routing/VoiceDevices.h"

namespace sollerin {

// The probe's reading and the voice helper's check together.
struct VoiceRoutingReport {
    std::optional<VoiceDevices> devices;
    CodexVoiceCheck codex;

    // Runs one after the other, blocking for some seconds at worst.
    static VoiceRoutingReport inspect() { return {VoiceDevices::inspect(), CodexVoiceCheck::inspect()}; }

    OrderedJson toJson() const;
    // The verdict for the user.
    QString sentence() const;
};

} // namespace sollerin
