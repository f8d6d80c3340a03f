/*
 * Turns the assistant's JSON request for devices into a checked SessionSelection and keeps the
 * solo test settings in Defaults. DeviceRequest::parse() checks each key by itself, then the
 * combinations, and then fills gaps from a SoloPreset that the caller passes in.
 * SoloPreset::load() and store() move that preset through one Defaults key; parse() itself saves
 * nothing. Bad input yields an empty optional, with no hint of which key was wrong.
 */
#include "Sollerin/devices/SessionSelection.h"

#include "platform/core/Defaults.h"

namespace sollerin {
namespace {

bool hasSoundKeys(const Json& params)
{
    if (!hasOnlyKeys(params, {"route", "mic", "speaker", "webcam", "preferOpenMic", "preferDuplex", "preferSolo",
                              "rememberSolo", "soloIdle", "addressMode", "soloDyadHint"}))
        return false;
    // boolAt() gives an optional, so this refuses a value that is not a boolean but lets an
    // explicit false through.
    for (const auto* flag : {"preferOpenMic", "preferDuplex", "preferSolo", "rememberSolo"}) {
        if (hasKey(params, flag) && !boolAt(params, flag))
            return false;
    }
    return !hasKey(params, "soloIdle") || soloIdleWords.parse(textAt(params, "soloIdle"));
}

// Needs all three device keys: a missing or non-boolean one gives nothing, while three falses give
// an empty set.
std::optional<DeviceSelection> devicesOf(const Json& params)
{
    DeviceSelection devices;
    for (const auto& [key, device] : {std::pair{"webcam", DeviceSelection::webcam},
                                      {"mic", DeviceSelection::mic},
                                      {"speaker", DeviceSelection::speaker}}) {
        const auto wanted = boolAt(params, key);
        if (!wanted)
            return std::nullopt;
        if (*wanted)
            devices |= device;
    }
    return devices;
}

} // namespace

Json SessionSelection::summary() const
{
    return {{"route", deviceProviderWords.word(route)},
            {"webcam", devices.contains(DeviceSelection::webcam)},
            {"mic", devices.contains(DeviceSelection::mic)},
            {"speaker", devices.contains(DeviceSelection::speaker)},
            {"solo", solo},
            {"keepOpen", keepOpen},
            {"remember", remember},
            {"soloIdle", soloIdleWords.word(idle)},
            {"addressMode", SoloAddressing::modeWords.word(address.mode)},
            {"soloDyadHint", address.soloDyadHint}};
}

std::optional<SoloPreset> SoloPreset::load(const Defaults& defaults)
{
    const auto saved = defaults.dictionary(key).value_or(Json::object());
    const auto idle = soloIdleWords.parse(textAt(saved, "idle"));
    const auto open = boolAt(saved, "open");
    if (!idle || !open)
        return std::nullopt;
    // A bad address falls back to the default one, while a bad idle or open above discards the
    // whole preset.
    return SoloPreset{*idle, *open, SoloAddressing::parse(saved, true).value_or(SoloAddressing())};
}

void SoloPreset::store(Defaults& defaults) const
{
    Json saved{{"idle", soloIdleWords.word(idle)},
               {"open", open},
               {"addressMode", SoloAddressing::modeWords.word(address.mode)}};
    if (address.mode == SoloAddressing::Mode::contextual)
        saved["soloDyadHint"] = address.soloDyadHint;
    defaults.set(key, saved);
}

std::optional<DeviceRequest> DeviceRequest::parse(const Json& params, const std::optional<SoloPreset>& preset)
{
    const auto route = deviceProviderWords.parse(textAt(params, "route"));
    const auto devices = devicesOf(params);
    if (!route || !devices || !hasSoundKeys(params))
        return std::nullopt;

    DeviceRequest request{.selection = {.route = *route,
                                        .devices = *devices,
                                        .duplex = boolAt(params, "preferDuplex") == true,
                                        .solo = boolAt(params, "preferSolo") == true,
                                        .remember = boolAt(params, "rememberSolo") == true},
                          .open = boolAt(params, "preferOpenMic"),
                          .idle = soloIdleWords.parse(textAt(params, "soloIdle"))};
    auto& selection = request.selection;
    // An explicit preferOpenMic of false asks for no pair, but any soloIdle does. The checks below
    // form a chain: rememberSolo needs preferSolo, which needs preferDuplex, which needs both
    // audio directions on the compatibility route. So a solo request with mic true and speaker
    // false is refused.
    const bool needsPair = request.open == true || selection.duplex || request.idle;
    const auto address = SoloAddressing::parse(params, selection.usesPair());
    if (!address || (needsPair && !selection.usesPair()) || (selection.solo && !selection.duplex) ||
        (selection.remember && !selection.solo))
        return std::nullopt;

    // One address key is enough to set the preset's address aside; the two are not merged.
    if (hasKey(params, "addressMode") || hasKey(params, "soloDyadHint"))
        request.address = address;
    else if (selection.solo)
        request.address = preset ? preset->address : SoloAddressing{.mode = SoloAddressing::Mode::contextual};

    selection.keepOpen = selection.solo && request.open == true;
    selection.idle = request.idle.value_or(preset.value_or(SoloPreset()).idle);
    // Solo has taken one of the two branches above, so the address is present; without solo it may
    // be empty.
    if (selection.solo)
        selection.address = *request.address;
    return request;
}

} // namespace sollerin
