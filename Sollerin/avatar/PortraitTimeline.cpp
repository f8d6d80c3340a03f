/*
 * Turns a score of timed mouth shapes, beats and loudness samples into a portrait pose for a given
 * moment. The constructor filters the score once, and pose() then depends on nothing but its
 * arguments and those lists. Inside speech it blends nearby mouth shapes, scales them by loudness
 * and, unless motion is reduced, adds head and brow movement. Both event loops stop at the first
 * row too far ahead, so mouth and beat rows must come in ascending time.
 */
#include "Sollerin/avatar/PortraitTimeline.h"

#include <algorithm>
#include <cmath>

namespace sollerin {
namespace {

using Numbers = std::vector<double>;

struct Viseme {
    double open = 0;
    double round = 0;
    double spread = 0;
    double teeth = 0;
    double tongue = 0;
};

constexpr Viseme visemes[] = {
    {1.00, 0.05, 0.08, 0.86}, {0.39, 0.00, 0.74, 0.95},       {0.40, 0.98, 0.00, 0.18}, {0.56, 0.00, 0.87, 1.00},
    {0.83, 0.80, 0.00, 0.45}, {0.00, 0.00, 0.00, 0.00},       {0.14, 0.00, 0.10, 1.00}, {0.30, 0.00, 0.25, 0.85, 1},
    {0.20, 0.00, 0.60, 1.00}, {0.24, 0.24, 0.06, 0.68, 0.55}, {0.30, 0.55, 0.00, 0.55}, {0.46, 0.48, 0.00, 0.50},
};
// Its row is all zeros, so in the blend it adds weight without shape and pulls the mouth shut.
constexpr int closureViseme = 5;
constexpr Viseme plainSpeech{.open = 0.6, .teeth = 0.75};
// The lips move a little before their sound is heard.
constexpr double mouthLeadSeconds = 0.023;
// At this distance the wider bell of 0.059 has fallen to about 0.0003, so cutting events off here
// leaves no visible jump.
constexpr double visemeReachSeconds = 0.17;
constexpr double questionBeat = 2;

double bell(double distance, double width)
{
    return std::exp(-distance * distance / (width * width));
}

std::optional<Numbers> numbersOf(const Json& list)
{
    if (!list.is_array() || !std::ranges::all_of(list, &Json::is_number))
        return {};
    return list.get<Numbers>();
}

// An event that is not a list of finite numbers is left out, and the others still count.
std::optional<std::vector<Numbers>> rowsAt(const Json& score, const char* key)
{
    const Json* list = listAt(score, key);
    if (!list)
        return {};
    std::vector<Numbers> rows;
    for (const auto& entry : *list) {
        auto row = numbersOf(entry);
        if (row && std::ranges::all_of(*row, [](double number) { return std::isfinite(number); }))
            rows.push_back(std::move(*row));
    }
    return rows;
}

} // namespace

PortraitTimeline::PortraitTimeline(const Json& score)
    : mouth_(rowsAt(score, "mouth").value_or(std::vector<Numbers>()))
    , beats_(rowsAt(score, "beats").value_or(std::vector<Numbers>()))
    , duration_(numberAt(score, "duration").value_or(0))
    , speechWindows_(rowsAt(score, "speechWindows"))
{
    if (const Json* energy = listAt(score, "energy"))
        energy_ = numbersOf(*energy).value_or(Numbers());
    // shapeMouth and addBeats index rows without checking, so rows too short for them must go
    // here.
    std::erase_if(mouth_, [](const Numbers& event) { return event.size() < 3; });
    std::erase_if(beats_, [](const Numbers& beat) { return beat.size() != 4; });
}

PortraitPose PortraitTimeline::pose(double seconds, bool reduce) const
{
    PortraitPose pose;
    if (!speaksAt(seconds))
        return pose;
    shapeMouth(pose, seconds);
    if (!reduce)
        addBeats(pose, seconds);
    return pose;
}

bool PortraitTimeline::speaksAt(double seconds) const
{
    // Written as a negation so that a NaN time also counts as silence.
    if (!(seconds >= 0 && seconds < duration_) || energy_.empty())
        return false;
    // Without a window list the whole duration is speech, while an empty list means none of it.
    return !speechWindows_ || std::ranges::any_of(*speechWindows_, [seconds](const Numbers& window) {
        return window.size() == 2 && window[0] <= seconds && seconds < window[1];
    });
}

double PortraitTimeline::gain(double seconds) const
{
    const double position = seconds * 100;
    const double end = std::min<double>(std::trunc(position) + 8, energy_.size());
    double sum = 0;
    double weights = 0;
    for (double index = std::max(std::trunc(position) - 6, 0.0); index < end; ++index) {
        // The clamp fades samples out between 6 and 7 places away, so none enters or leaves the
        // window with a jump.
        const double weight = bell(index - position, 3.2) * std::clamp(7 - std::abs(index - position), 0.0, 1.0);
        sum += weight * energy_[std::size_t(index)];
        weights += weight;
    }
    const double level = std::clamp((sum / std::max(weights, 0.001) - 0.012) / 0.988, 0.0, 1.0);
    // Lifts middling levels and keeps both ends: 0.5 becomes 0.675, and 1 stays 1.
    return level * (1.7 - 0.7 * level);
}

void PortraitTimeline::shapeMouth(PortraitPose& pose, double seconds) const
{
    Viseme shape = mouth_.empty() ? plainSpeech : Viseme();
    double weights = mouth_.empty() ? 1 : 0;
    double closure = 0;
    for (const auto& event : mouth_) {
        const double since = seconds + mouthLeadSeconds - event[0];
        // Rows of three hold the viseme number second, longer rows fourth.
        const double number = event[event.size() == 3 ? 1 : 3];
        if (since < -visemeReachSeconds)
            break;
        if (since > visemeReachSeconds || number < 0 || number >= std::size(visemes))
            continue;

        const bool closes = int(number) == closureViseme;
        // Full within 24 ms of the event, whatever its neighbours weigh, so the lips really meet;
        // at 48 ms it is down to 0.37.
        if (closes)
            closure = std::max(closure, bell(std::max(std::abs(since) - 0.024, 0.0), 0.024));
        const double weight = bell(since, closes ? 0.04 : 0.059);
        for (const auto part : {&Viseme::open, &Viseme::round, &Viseme::spread, &Viseme::teeth, &Viseme::tongue})
            shape.*part += visemes[int(number)].*part * weight;
        weights += weight;
    }

    // The floor of 0.24 lets a lone distant event fade: a weight of 0.12 gives half its shape
    // instead of all of it.
    const double scale = (1 - closure) * gain(seconds) / std::max(weights, 0.24);
    pose.open = shape.open * scale;
    pose.round = shape.round * scale;
    pose.spread = shape.spread * scale;
    pose.teeth = shape.teeth * scale;
    pose.tongue = shape.tongue * scale;
}

void PortraitTimeline::addBeats(PortraitPose& pose, double seconds) const
{
    const double fade = std::min({1.0, seconds / 0.12, (duration_ - seconds) / 0.18});
    for (const auto& beat : beats_) {
        const double since = seconds - beat[0];
        if (since < -0.7)
            break;
        if (since > 0.85)
            continue;

        const double strength = fade * beat[1];
        // The half-strength bell before the beat tips the head the other way first.
        pose.nod += (bell(since - 0.085, 0.145) - 0.5 * bell(since + 0.105, 0.15)) * strength;
        pose.turn += bell(since, 0.31) * strength * beat[2];
        pose.brow =
            std::max<float>(pose.brow, bell(since + 0.045, 0.19) * strength * (beat[3] == questionBeat ? 1 : 0.38));
    }
}

} // namespace sollerin
