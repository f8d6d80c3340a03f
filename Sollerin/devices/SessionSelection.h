#pragma once

#include "Sollerin/audio/DeviceSelection.h"
#include "Sollerin/listening/SoloRules.h"
#include "Sollerin/video/DeviceProviderChoice.h"
#include "platform/core/Json.h"

namespace sollerin {

class Defaults;

// One requested device session.
struct SessionSelection {
    DeviceProviderChoice route = DeviceProviderChoice::native;
    DeviceSelection devices;
    // Runs on a confirmed Zoom pair of the compatibility routes.
    bool duplex = false;
    // A solo Zoom test, which skips the review of each text. The three that follow belong to it.
    bool solo = false;
    bool keepOpen = false;
    bool remember = false;
    SoloIdle idle = SoloIdle::twoMinutes;
    SoloAddressing address;

    // Both audio directions on the compatibility provider.
    bool usesPair() const
    {
        return route == DeviceProviderChoice::compatibility && devices.contains(DeviceSelection::audio);
    }
    bool canBeHandedOver() const { return solo && duplex && usesPair(); }
    // As the assistant sees it.
    Json summary() const;

    bool operator==(const SessionSelection&) const = default;
};

// The remembered settings of the solo test.
struct SoloPreset {
    static constexpr auto key = "devices.soloTestPreset.v1";

    static std::optional<SoloPreset> load(const Defaults& defaults);
    void store(Defaults& defaults) const;

    SoloIdle idle = SoloIdle::twoMinutes;
    bool open = false;
    SoloAddressing address;
};

// The assistant's request to stage devices. What it leaves open is filled in from the remembered solo test.
struct DeviceRequest {
    // None when any key is unknown, of the wrong type or at odds with another.
    static std::optional<DeviceRequest> parse(const Json& params, const std::optional<SoloPreset>& preset);

    SessionSelection selection;
    std::optional<bool> open;
    std::optional<SoloIdle> idle;
    std::optional<SoloAddressing> address;
};

} // namespace sollerin
