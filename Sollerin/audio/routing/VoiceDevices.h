#pragma once

#include "platform/core/Json.h"
#include "platform/core/Words.h"

namespace sollerin {

// What the probe program says of the compatibility pair as a chat's voice devices. Here the roles are the reverse of a
// meeting's: the 16-channel device is the chat's input, the 2-channel device its output.
struct VoiceDevices {
    enum class Condition { checkDevices, isolationUnconfirmed, busyOrUnknown, available };

    bool inputReady = false;
    bool outputReady = false;
    bool separateDefaults = false;
    bool inputIdle = false;
    bool outputIdle = false;
    bool distinct = false;
    std::int64_t sampleRate = 0;

    // Runs the probe, blocking for up to four seconds.
    static std::optional<VoiceDevices> inspect();
    static std::optional<VoiceDevices> inspect(const QString& probe);
    static bool selfTest();

    Condition condition() const;
    OrderedJson toJson() const;
};

inline constexpr auto voiceConditionWords = words<VoiceDevices::Condition>({
    {VoiceDevices::Condition::checkDevices, "check_devices"},
    {VoiceDevices::Condition::isolationUnconfirmed, "isolation_unconfirmed"},
    {VoiceDevices::Condition::busyOrUnknown, "busy_or_unknown"},
    {VoiceDevices::Condition::available, "available"},
});

} // namespace sollerin
