/*
 * Runs a probe program, reads its one JSON object into a VoiceDevices and sums that up as a single
 * condition. The table of flags ties each JSON key to its member and to the condition that follows
 * when it alone is false. inspect() reads through the table, toJson() writes through it, and
 * selfTest() holds condition() against it, so a new flag needs a row there and a place in
 * condition().
 */
#include "Sollerin/audio/routing/VoiceDevices.h"

#include "Sollerin/common/Helper.h"
#include "platform/core/Bundle.h"

namespace sollerin {
namespace {

using Condition = VoiceDevices::Condition;

constexpr auto probeLimit = 4s;
constexpr qsizetype maxLineBytes = 1023;
constexpr int requiredRate = 48'000;

struct Flag {
    const char* key;
    bool VoiceDevices::*member;
    // What a reading comes to in which only this flag is false.
    Condition without;
};

constexpr auto flags = std::to_array<Flag>({
    {"inputReady", &VoiceDevices::inputReady, Condition::checkDevices},
    {"outputReady", &VoiceDevices::outputReady, Condition::checkDevices},
    {"separateDefaults", &VoiceDevices::separateDefaults, Condition::isolationUnconfirmed},
    {"inputIdle", &VoiceDevices::inputIdle, Condition::busyOrUnknown},
    {"outputIdle", &VoiceDevices::outputIdle, Condition::busyOrUnknown},
    {"distinct", &VoiceDevices::distinct, Condition::isolationUnconfirmed},
});

} // namespace

std::optional<VoiceDevices> VoiceDevices::inspect()
{
    return inspect(Bundle::main().program("SollerinVoiceProbe"));
}

std::optional<VoiceDevices> VoiceDevices::inspect(const QString& probe)
{
    const auto run =
        runBounded(helper(probe, {}).grantDesktop(), {.timeout = probeLimit, .maxOutputBytes = maxLineBytes});
    const auto line = run && run->status == 0 ? parseJsonObject(run->output) : std::nullopt;
    const auto rate = line ? integerAt(*line, "sampleRate") : std::nullopt;
    // No rate also stands for each earlier failure: no run, a non-zero exit or output that did not
    // parse.
    if (!rate)
        return std::nullopt;

    VoiceDevices reading{.sampleRate = *rate};
    for (const Flag& flag : flags) {
        const auto value = boolAt(*line, flag.key);
        // One missing flag voids the reading, so a false in the result is one that the probe
        // reported.
        if (!value)
            return std::nullopt;
        reading.*flag.member = *value;
    }
    return reading;
}

Condition VoiceDevices::condition() const
{
    // The order ranks the findings. A pair that is both not ready and busy gives checkDevices,
    // since idleness matters only for devices that are otherwise right.
    if (sampleRate != requiredRate || !inputReady || !outputReady)
        return Condition::checkDevices;
    if (!separateDefaults || !distinct)
        return Condition::isolationUnconfirmed;
    return inputIdle && outputIdle ? Condition::available : Condition::busyOrUnknown;
}

OrderedJson VoiceDevices::toJson() const
{
    OrderedJson json;
    for (const Flag& flag : flags)
        json[flag.key] = this->*flag.member;
    json["sampleRate"] = sampleRate;
    return json;
}

bool VoiceDevices::selfTest()
{
    return std::ranges::all_of(flags, [](const Flag& flag) {
        // The values follow the order of the members. All of them pass, so the one flag cleared
        // below decides the condition.
        VoiceDevices reading{true, true, true, true, true, true, requiredRate};
        reading.*flag.member = false;
        return reading.condition() == flag.without;
    });
}

} // namespace sollerin
