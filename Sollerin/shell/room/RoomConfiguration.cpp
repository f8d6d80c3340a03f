/*
 * Turns a "configure" request into settings and settings back into JSON. Both directions use the
 * same word tables and keys, so what fields writes can be sent back as a request. applying does
 * not notice unknown keys, so knowsKeys has to be asked separately.
 */
#include "Sollerin/shell/room/RoomConfiguration.h"

#include <charconv>

namespace sollerin {
namespace {

constexpr auto threeDWords = words<bool>({{false, "2d"}, {true, "3d"}});

// The decimal number that a float stands for: 0.45, and not 0.449999988.
double decimal(float value)
{
    // to_chars without a precision writes the shortest digits that give the same float back, and
    // from_chars reads those digits as a double.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.begin(), digits.end(), value);
    double number = 0;
    std::from_chars(digits.begin(), written.ptr, number);
    return number;
}

} // namespace

bool RoomConfiguration::knowsKeys(const Json& params)
{
    return hasOnlyKeys(params, {"host", "client", "style", "voice", "graphics", "response", "earlySpeech", "avatar",
                                "reviewAll", "lips", "gesture", "distance"});
}

std::optional<RoomConfiguration> RoomConfiguration::applying(const Json& params) const
{
    bool valid = true;
    // A missing key keeps the setting and stays valid. A key that is present with no usable value
    // also keeps it, but marks the whole request as unfit.
    const auto take = [&](const char* key, auto& setting, const auto& given) {
        valid &= given || !hasKey(params, key);
        setting = given.value_or(setting);
    };
    const auto takeWord = [&](const char* key, auto& setting, const auto& table) {
        take(key, setting, table.parse(textAt(params, key)));
    };
    const auto takeNumber = [&](const char* key, float& setting, PortraitStyle::Range range) {
        const auto number = numberAt(params, key);
        // The limits go through decimal too: a float limit of 0.45 widens to 0.449999988, which
        // would refuse a request for exactly 0.45. A missing number compares as less than any
        // limit and so gives none.
        take(key, setting, number >= decimal(range.lowest) && number <= decimal(range.highest) ? number : std::nullopt);
    };

    auto next = *this;
    takeWord("client", next.client, chatClientWords);
    takeWord("style", next.preset.threeD, threeDWords);
    takeWord("voice", next.preset.voice, voiceEngineWords);
    takeWord("graphics", next.preset.graphics, AvatarQuality::modeWords);
    takeWord("response", next.preset.response, responseModeWords);
    take("earlySpeech", next.preset.earlySpeech, boolAt(params, "earlySpeech"));
    take("avatar", next.avatar, boolAt(params, "avatar"));
    takeNumber("lips", next.portrait.lips, PortraitStyle::lipsRange);
    takeNumber("gesture", next.portrait.gesture, PortraitStyle::gestureRange);
    takeNumber("distance", next.portrait.distance, PortraitStyle::distanceRange);
    // An assistant may ask for more review of what it hears, never for less.
    valid &= !hasKey(params, "reviewAll") || boolAt(params, "reviewAll") == true;
    // One unfit value discards the copy, so a request is taken whole or not at all. reviewAll is
    // checked but not stored here.
    return valid ? std::optional(next) : std::nullopt;
}

Json RoomConfiguration::fields() const
{
    return merged(presetFields(preset), {{"host", localHostWords.word(host)},
                                         {"client", chatClientWords.word(client)},
                                         {"avatar", avatar},
                                         {"lips", decimal(portrait.lips)},
                                         {"gesture", decimal(portrait.gesture)},
                                         {"distance", decimal(portrait.distance)}});
}

Json presetFields(const ConversationPreset& preset)
{
    return {{"voice", voiceEngineWords.word(preset.voice)},
            {"graphics", AvatarQuality::modeWords.word(preset.graphics)},
            {"response", responseModeWords.word(preset.response)},
            {"earlySpeech", preset.earlySpeech},
            {"style", threeDWords.word(preset.threeD)}};
}

} // namespace sollerin
