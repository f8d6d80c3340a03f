#pragma once

#include "platform/audio/AudioGraph.h"
#include "platform/core/Json.h"
#include "platform/security/Process.h"

#include <QStringList>

#include <functional>
#include <set>

namespace sollerin {

// The two devices of the compatibility provider, and who is using them. Every answer comes from a fresh reading, on
// any thread.
struct BlackHoleRoutes {
    static constexpr auto micUid = "BlackHole2ch_UID";
    static constexpr auto speakerUid = "BlackHole16ch_UID";
    static constexpr int micChannels = 2;
    static constexpr int speakerChannels = 16;

    // One running direction of one process.
    struct Use {
        AudioProcessId process = AudioProcessId::none;
        bool input = false;
        std::vector<AudioDeviceId> devices;
    };
    using Uses = std::vector<Use>;

    // The uses of every process but this one, between two readings of the process list.
    struct Inventory {
        std::set<AudioProcessId> before;
        std::set<AudioProcessId> after;
        Uses uses;
        std::set<AudioProcessId> missingPID;

        bool stable() const { return before == after && missingPID.empty(); }
    };

    // Carries the AI's voice to the meeting client.
    AudioDeviceId mic = 0;
    // Carries the meeting's sound to the AI.
    AudioDeviceId speaker = 0;

    // The pair, when both devices have their format and are apart from the defaults and from every other device.
    static std::optional<BlackHoleRoutes> current();
    static std::optional<BlackHoleRoutes> in(const AudioGraph& graph);

    // The one process that uses the microphone route, or the speaker route, and nothing else in that direction.
    std::optional<AudioProcessId> peer(bool micRoute) const;
    // The enrolled meeting client, when it alone uses both routes.
    std::optional<AudioProcessId> verifiedZoomDuplexPeer() const;
    std::optional<ProcessLaunch> zoomLaunch(AudioProcessId process) const;
    // "ok", "zoomRunning" and a one-word diagnosis in "routeUse".
    static Json callEvidence();

    // Holds the rules below against fixed cases.
    static bool selfTest();

    bool distinct() const { return mic != 0 && speaker != 0 && mic != speaker; }
    bool includes(AudioDeviceId device) const { return device == mic || device == speaker; }
    bool separate(const std::vector<AudioDeviceId>& defaults, const std::vector<QStringList>& members) const;
    std::optional<Inventory> inventory() const;
    std::optional<AudioProcessId> singlePeer(bool micRoute, const Uses& uses) const;
    std::optional<AudioProcessId> isolatedDuplex(const Uses& uses) const;
    // Reads a second time when processes came or went during the first reading, and never a third time.
    std::optional<AudioProcessId> checkedDuplex(const std::function<std::optional<Inventory>()>& read) const;

    bool operator==(const BlackHoleRoutes&) const = default;

private:
    Uses touching(const Uses& uses) const;
    const char* routeUse(bool zoomRunning) const;
};

} // namespace sollerin
