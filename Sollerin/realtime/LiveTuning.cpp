/*
 * Checks the realtime tuning and turns it into JSON and back. Values from outside enter through
 * set(): applying() runs each key of a patch through it, and decode() rebuilds a patch from the
 * stored form and takes the same path, so stored values meet the same limits as requested ones.
 * fields() lists the values, and encode() derives the stored form from it.
 */
#include "Sollerin/realtime/LiveTuning.h"

#include <QStringList>

namespace sollerin {
namespace {

// Both bounds are inclusive, and the value must be a multiple of `step`: for an attack of 10 to
// 100 in steps of 10, 30 passes and 25 doesn't. The table drives set() and fields() alike, so a
// row makes a field settable, reported and stored.
struct IntegerField {
    const char* key;
    int LiveTuning::*field;
    int lowest;
    int highest;
    int step = 1;
};

constexpr IntegerField integerFields[] = {
    {"quietMs", &LiveTuning::quietMs, 250, 3000},
    {"switchTimeoutSeconds", &LiveTuning::switchTimeoutSeconds, 5, 60},
    {"speechThresholdDb", &LiveTuning::speechThresholdDb, -60, -20},
    {"speechAttackMs", &LiveTuning::speechAttackMs, 10, 100, 10},
    {"speechReleaseMs", &LiveTuning::speechReleaseMs, 100, 1500, 10},
    {"sampleSeconds", &LiveTuning::sampleSeconds, 5, 60},
    {"sampleCapacity", &LiveTuning::sampleCapacity, 16, 240},
};

// Each switch, and the key under which its opposite is stored.
constexpr std::pair<const char*, const char*> storedOpposites[] = {{"expressive", "disableAutomaticFaces"},
                                                                   {"fastCues", "disableFastCues"}};

// Without a value the field keeps what it had and the answer is false, which makes the whole patch
// fail.
template <typename Value>
bool assign(Value& field, const std::optional<Value>& value)
{
    if (value)
        field = *value;
    return value.has_value();
}

bool assignWord(QString& field, const Json& value, const QStringList& allowed)
{
    const auto word = asText(value);
    return word && allowed.contains(*word) && assign(field, word);
}

bool set(LiveTuning& tuning, const std::string& key, const Json& value)
{
    for (const auto& integer : integerFields) {
        if (key != integer.key)
            continue;
        const auto number = asWholeNumber(value);
        return number && *number >= integer.lowest && *number <= integer.highest && *number % integer.step == 0 &&
               assign<int>(tuning.*integer.field, number);
    }
    return (key == "voiceMode" && assignWord(tuning.voiceMode, value, {"adaptive", "provider", "local"})) ||
           (key == "brandSize" && assignWord(tuning.brandSize, value, {"standard", "large"})) ||
           (key == "showBuild" && assign(tuning.showBuild, asBool(value))) ||
           (key == "expressive" && assign(tuning.expressive, asBool(value))) ||
           (key == "fastCues" && assign(tuning.fastCues, asBool(value)));
}

} // namespace

std::optional<LiveTuning> LiveTuning::applying(const Json& patch) const
{
    if (!patch.is_object() || patch.empty())
        return std::nullopt;
    // Work goes on in a copy, so a fault in a later key leaves no earlier one applied.
    LiveTuning tuning = *this;
    for (const auto& [key, value] : patch.items()) {
        if (!set(tuning, key, value))
            return std::nullopt;
    }
    return tuning;
}

Json LiveTuning::fields() const
{
    Json all = {{"voiceMode", voiceMode},
                {"brandSize", brandSize},
                {"showBuild", showBuild},
                {"expressive", expressive},
                {"fastCues", fastCues}};
    for (const auto& integer : integerFields)
        all[integer.key] = this->*integer.field;
    return all;
}

Json LiveTuning::speech() const
{
    return {{"speechThresholdDb", speechThresholdDb},
            {"speechAttackMs", speechAttackMs},
            {"speechReleaseMs", speechReleaseMs}};
}

Json LiveTuning::encode() const
{
    Json stored = fields();
    // The switch's own key goes in either case. With `expressive` off the stored form has
    // "disableAutomaticFaces" as true; with it on, it has neither key.
    for (const auto& [key, opposite] : storedOpposites) {
        if (stored[key] == false)
            stored[opposite] = true;
        stored.erase(key);
    }
    return stored;
}

std::optional<LiveTuning> LiveTuning::decode(const Json& stored)
{
    if (!stored.is_object())
        return std::nullopt;
    // The defaults serve only as the list of keys to read; both switches are on in them, so no
    // opposite is among them. Each value is then overwritten from the stored form, a missing one
    // with null, and keys unknown here are left behind.
    Json patch = LiveTuning().encode();
    for (auto& [key, value] : patch.items())
        value = stored.value(key, Json());
    for (const auto& [key, opposite] : storedOpposites) {
        const Json disabled = stored.value(opposite, Json());
        if (!disabled.is_null() && !disabled.is_boolean())
            return std::nullopt;
        // A missing opposite reads as null, which is not true, so the switch is on.
        patch[key] = disabled != true;
    }
    return LiveTuning().applying(patch);
}

} // namespace sollerin
