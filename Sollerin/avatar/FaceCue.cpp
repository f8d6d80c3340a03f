/*
 * Checks a JSON request for a facial movement and turns it into a cue, or refuses it as a whole.
 * from() passes one RequestReader through all steps; each failed check only marks the reader, and
 * the verdict falls at the end. The reader also counts the keys it found, so a key that the chosen
 * expression does not use makes the request fail. The sets of names defined here decide which
 * expressions exist and when they may play.
 */
#include "Sollerin/avatar/FaceCue.h"

#include <QStringList>

#include <cmath>

namespace sollerin {
namespace {

using Side = FaceCue::Side;
using Variant = FaceCue::Variant;

constexpr double maxIntensity = 0.7;
constexpr double maxDegrees = 20;

QSet<QString> names(const QString& spaced)
{
    // Names must be parted by exactly one space, also where two literals meet: a missing one would
    // join two names into one.
    const auto list = spaced.split(' ');
    return {list.begin(), list.end()};
}

// Reads a request's values, and remembers whether each was acceptable and whether any key went unread.
class RequestReader {
public:
    explicit RequestReader(const Json& request)
        : request_(request)
    {
    }

    Json value(const char* key, const Json& fallback = nullptr)
    {
        // Read a key no more than once: a second read would be counted again and could hide a key
        // that nobody reads.
        const auto found = request_.find(key);
        keysRead_ += found != request_.end();
        return found != request_.end() ? *found : fallback;
    }

    double number(const char* key, double lowest, double highest, const Json& fallback = nullptr)
    {
        const auto number = FaceCue::numeric(value(key, fallback), lowest, highest);
        require(number.has_value());
        // The 0 after a failure only lets reading go on; accepted() then refuses the cue.
        return number.value_or(0);
    }

    template <typename Choice>
    Choice word(const char* key, std::initializer_list<std::pair<const char*, Choice>> choices, const Json& fallback)
    {
        const Json given = value(key, fallback);
        for (const auto& [word, choice] : choices) {
            if (given == word)
                return choice;
        }
        require(false);
        return {};
    }

    void require(bool condition) { valid_ = valid_ && condition; }
    // A "nod" with "degrees" has two keys of which one is read, so it is refused. Call this after
    // the last read.
    bool accepted() const { return valid_ && keysRead_ == request_.size(); }

private:
    const Json& request_;
    std::size_t keysRead_ = 0;
    bool valid_ = true;
};

void readParameters(FaceCue& cue, RequestReader& reader)
{
    const auto& id = cue.id;
    if (id == "yaw" || id == "pitch" || id == "roll") {
        cue.degrees = reader.number("degrees", -maxDegrees, maxDegrees);
    } else if (id == "gaze_to") {
        cue.x = reader.number("x", -1, 1);
        cue.y = reader.number("y", -1, 1);
    } else if (id == "blink") {
        cue.variant = reader.word<Variant>(
            "variant", {{"single", Variant::single}, {"double", Variant::twice}, {"slow", Variant::slow}}, "single");
    } else if (id == "brow_raise" || id == "lip_corner_up") {
        cue.side =
            reader.word<Side>("side", {{"left", Side::left}, {"right", Side::right}, {"both", Side::both}}, "both");
    } else if (id == "tilt" || id == "gaze_away" || FaceCue::needsSlide.contains(id)) {
        // gaze_away has no usual side: the null default matches neither word, so the request must
        // name one.
        const Json fallback = id == "gaze_away" ? Json() : Json("right");
        cue.side = reader.word<Side>("side", {{"left", Side::left}, {"right", Side::right}}, fallback);
    }
}

double readMilliseconds(const FaceCue& cue, RequestReader& reader)
{
    if (cue.id != "blink")
        return reader.number("duration_ms", 1500, 4000, 2400);
    // Depends on the variant, so readParameters() has to run first.
    const int usual = cue.variant == Variant::single ? 240 : cue.variant == Variant::twice ? 540 : 680;
    return reader.number("duration_ms", 140, 1200, usual);
}

} // namespace

const QSet<QString> FaceCue::attention =
    names("turn_left turn_right glance_left glance_right read_paper_left read_paper_right "
          "scan_notes gaze_up think_up_left think_up_right considering return_to_camera");
// Uses attention, which must therefore be defined above it: globals of one source file are
// initialized in order.
const QSet<QString> FaceCue::ids =
    attention +
    names("yaw pitch roll head_left head_right head_up head_down gaze_to gaze_camera gaze_away gaze_down blink "
          "lid_lower eyes_widen brow_raise brow_inner_up brow_knit lip_press lip_corner_up lips_part purse "
          "bite_lip_light cheek_raise nose_wrinkle_light genuine_smile polite_smile shy_smile proud_smile grin "
          "wonder surprise_light intrigued focus deep_thought recall aha hesitant doubtful_light empathy "
          "worry_light relief calm playful impressed grateful apologetic embarrassed_light determined patient "
          "waiting inviting listening_hard agreeing_strongly thinking_aloud nod shake head_bob tilt chin_tuck "
          "chin_lift look_at_stage lean_in lean_back shrug shoulder_drop breath open_hands point_at_slide");
// Smiles are not listed although they move the mouth: they may play during speech, and sample()
// then removes their mouth channels.
const QSet<QString> FaceCue::mouths = {"lip_press", "lip_corner_up", "lips_part", "purse", "bite_lip_light"};
const QSet<QString> FaceCue::speakingOnly = {"head_bob", "thinking_aloud"};
const QSet<QString> FaceCue::arms = {"open_hands", "point_at_slide"};
const QSet<QString> FaceCue::needsSlide = {"point_at_slide", "look_at_stage"};
const std::vector<std::string> FaceCue::returnChannels = {"gazeX", "gazeY", "yaw",   "pitch", "roll", "leanIn",
                                                          "lower", "knit",  "widen", "browL", "browR"};
const std::vector<std::string> FaceCue::mouthChannels = {"press", "cornerL", "cornerR", "part", "purse", "bite"};

std::optional<double> FaceCue::numeric(const Json& value, double lowest, double highest)
{
    const auto number = asNumber(value);
    // NaN fails both comparisons and so yields nothing.
    return number && *number >= lowest && *number <= highest ? number : std::nullopt;
}

std::optional<FaceCue> FaceCue::from(const Json& request)
{
    RequestReader reader(request);
    FaceCue cue;
    // A missing or non-text expression becomes an empty name, which the next check refuses.
    cue.id = asText(reader.value("expression")).value_or(QString());
    reader.require(ids.contains(cue.id));
    cue.intensity = reader.number("intensity", 0, maxIntensity, 0.3);
    cue.easing = reader.word<Easing>(
        "easing", {{"linear", Easing::linear}, {"smooth", Easing::smooth}, {"soft", Easing::soft}}, "smooth");
    // Can be left out or true; false is refused, since a cue ends by itself.
    reader.require(asBool(reader.value("return_to_neutral", true)) == true);
    readParameters(cue, reader);

    const double milliseconds = readMilliseconds(cue, reader);
    // Fractions of a millisecond are refused: 1500 passes, 1500.5 does not.
    reader.require(milliseconds == std::trunc(milliseconds));
    // An accepted cue lasts at least 0.14 s, so sampling can divide by this.
    cue.seconds = milliseconds / 1000;
    return reader.accepted() ? std::optional(cue) : std::nullopt;
}

} // namespace sollerin
