#pragma once

#include "platform/core/Json.h"
#include "platform/core/Words.h"

namespace sollerin {

// Whether the bundled voice helper is intact, runs in its sandbox and finds the compatibility pair. The check starts no
// voice session and selects no device.
struct CodexVoiceCheck {
    enum class State { notBundled, integrityFailed, launchFailed, probeFailed, selectionUnavailable, enumerated };

    struct Device {
        QString name;
        std::int64_t channels = 0;
        bool isDefault = false;
    };

    // A helper's folder and what it has to hold.
    struct Release {
        QString root;
        QString manifestDigest;
        int fileCount = 0;
    };

    static constexpr auto prefix = "codex-resources/voice/";

    State state = State::notBundled;

    static QString root();
    static bool installed();
    // Both block for up to seven seconds.
    static CodexVoiceCheck inspect();
    static CodexVoiceCheck inspect(const Release& release);
    // Exactly one of a sane number of devices has the name, and that one has the channels and is no default.
    static bool exact(const std::vector<Device>& devices, const QString& name, int channels);
    static bool selfTest();

    OrderedJson toJson() const;
};

inline constexpr auto codexVoiceStateWords = words<CodexVoiceCheck::State>({
    {CodexVoiceCheck::State::notBundled, "not_bundled"},
    {CodexVoiceCheck::State::integrityFailed, "integrity_failed"},
    {CodexVoiceCheck::State::launchFailed, "launch_failed"},
    {CodexVoiceCheck::State::probeFailed, "probe_failed"},
    {CodexVoiceCheck::State::selectionUnavailable, "selection_unavailable"},
    {CodexVoiceCheck::State::enumerated, "enumerated"},
});

} // namespace sollerin
