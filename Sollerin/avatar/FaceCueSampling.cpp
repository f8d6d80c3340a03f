/*
 * Computes the channel values of a cue at a given time, without keeping anything between calls.
 * sample() looks up the rule for the cue's name, builds a Moment with the envelopes for that time,
 * lets the rule write into its pose and takes out the mouth while the avatar speaks. Rules are
 * chains of small steps, in which a later write to a channel replaces an earlier one, except that
 * nods add to the pitch. Most times are shares of the cue's length, but eye and head onsets are in
 * seconds, so that long cues do not start sluggishly.
 */
#include "Sollerin/avatar/Easing.h"
#include "Sollerin/avatar/FaceCue.h"

#include <QHash>

#include <cmath>
#include <numbers>

namespace sollerin {
namespace {

using std::numbers::pi;
using Side = FaceCue::Side;

// One cue at one moment: its envelopes, and the pose that its rule writes.
struct Moment {
    // `follow` is the same envelope started 0.15 s late but ending with the cue. The lower bound
    // of 0.01 keeps the divisor positive for blinks, which may be shorter than the lag. `side` is
    // -1 for left and 1 for everything else, "both" included.
    Moment(const FaceCue& cue, double time, const FaceCue::Circumstances& circumstances)
        : cue(cue)
        , circumstances(circumstances)
        , time(time)
        , progress(time / cue.seconds)
        , level(envelope(progress))
        , follow(envelope((time - headLag) / std::max(cue.seconds - headLag, 0.01)))
        , side(cue.side == Side::left || cue.id.endsWith("_left") ? -1 : 1)
    {
    }

    double ease(double x) const
    {
        // Clamping here lets callers pass ramps that run below 0 or above 1: they simply hold at
        // the end value.
        x = std::clamp(x, 0.0, 1.0);
        if (cue.easing == FaceCue::Easing::linear)
            return x;
        return cue.easing == FaceCue::Easing::soft ? (1 - std::cos(pi * x)) / 2 : smoothStep(x);
    }

    double envelope(double at) const
    {
        // Rise, hold and fall, as the smaller of two ramps. A cue of 2.4 s rises for 0.53 s,
        // holds, and falls from 1.73 s on. With `fast` the rise takes 0.16 s, whatever the length.
        const double attack = circumstances.fast ? std::min(0.16 / cue.seconds, 0.22) : 0.22;
        return cue.intensity * ease(std::min((1 - at) / 0.28, at / attack));
    }

    // Peaks at 0.42 and is 0 outside 0 to 1, so wave() stays silent outside its window. after()
    // instead climbs once and stays at 1.
    double bump(double at) const { return ease(std::min((1 - at) / 0.58, at / 0.42)); }
    double wave(double start, double width) const { return bump((progress - start) / width); }
    double after(double start, double width) const { return ease((progress - start) / width); }
    double cycles(double count) const { return std::sin(2 * pi * count * progress); }

    // Attention moves: the eyes go first and the head follows.
    double eyes() const { return cue.intensity * ease(time / 0.145) * ease((0.82 - progress) / 0.12); }
    double headArrived() const { return ease((time - headLag) / 0.35); }
    double head() const { return cue.intensity * headArrived() * ease((1 - progress) / 0.22); }

    // Overwrites. A rule that combines gaze() or a driven pitch with nod() must call nod() last,
    // or the nod is lost.
    Moment& set(const char* channel, double value)
    {
        pose[channel] = value;
        return *this;
    }

    // The factor may itself be a wave; the result is then the product of both curves.
    Moment& drive(const char* channel, double factor = 1) { return set(channel, factor * level); }
    Moment& arms(const char* channel) { return circumstances.hands ? drive(channel) : *this; }
    Moment& brows(double factor) { return raise("browL", "browR", factor); }
    Moment& corners(double factor) { return raise("cornerL", "cornerR", factor); }
    // The default intensity of 0.3 already closes the lids fully and more changes nothing, while
    // 0.15 closes them half.
    Moment& blink(double closure) { return set("blink", std::min(cue.intensity / 0.3, 1.0) * closure); }
    // Lasts 0.17 s and falls on the return of the eyes: in a cue of 2.4 s it runs from 1.73 s to
    // 1.90 s.
    Moment& closingBlink(double depth) { return blink(depth * bump((time - 0.72 * cue.seconds) / 0.17)); }

    Moment& raise(const char* left, const char* right, double factor)
    {
        // Cues without a side of their own keep "both" and so move left and right alike.
        if (cue.side != Side::right)
            drive(left, factor);
        return cue.side != Side::left ? drive(right, factor) : *this;
    }

    Moment& gaze(double x, double y)
    {
        // The head goes along a little, and later, through `follow`. Pitch has the opposite sign
        // to gazeY: a downward gaze has a positive y and a downward head a negative pitch.
        return drive("gazeX", x).drive("gazeY", y).set("yaw", 0.22 * x * follow).set("pitch", -0.13 * y * follow);
    }

    Moment& nod(double depth, double start, double width)
    {
        // Only a nod near the start is hurried; the second one of agreeing_strongly keeps its
        // place. In a "nod" of 2.4 s the movement then begins at 0.025 s and takes 0.84 s, instead
        // of 0.29 s and 1.58 s.
        if (circumstances.fast && start < 0.2) {
            start = std::min(start, 0.025 / cue.seconds);
            width = std::min(width, 0.84 / cue.seconds);
        }
        // Scaled by the intensity and not by `level`, since the wave brings its own rise and fall.
        // Adding lets two nods share a cue, or one ride on a held pitch.
        pose["pitch"] += depth * wave(start, width) * cue.intensity * -0.29;
        return *this;
    }

    static constexpr double headLag = 0.15;

    // The order of these members matters: they are initialized in it, and the envelopes read the
    // cue, the circumstances and the time above them. The references bind the Moment to the call
    // that made it.
    const FaceCue& cue;
    const FaceCue::Circumstances& circumstances;
    const double time;
    const double progress;
    const double level;
    const double follow;
    const double side;
    FacePose pose;
};

void angle(Moment& m)
{
    // The cue's name is also the channel's. The angle is turned into radians and scaled by the
    // intensity, so 20 degrees at 0.3 reach 6 degrees.
    m.drive(m.cue.id.toLatin1(), m.cue.degrees * pi / 180);
}

void blink(Moment& m)
{
    switch (m.cue.variant) {
    case FaceCue::Variant::single:
        m.blink(m.wave(0, 1));
        break;
    case FaceCue::Variant::twice:
        // The windows leave a gap from 0.42 to 0.52, in which the eyes are open.
        m.blink(std::max(m.wave(0, 0.42), m.wave(0.52, 0.48)));
        break;
    case FaceCue::Variant::slow:
        // Closes until 35 percent, stays shut until half time and opens over the second half.
        m.blink(m.ease(std::min(2 * (1 - m.progress), m.progress / 0.35)));
        break;
    }
}

void turn(Moment& m)
{
    // The eyes overshoot first, then fall back from 1.15 to 0.55 as the head takes over the turn.
    m.set("gazeX", m.side * m.eyes() * (1.15 - 0.6 * m.headArrived()));
    m.set("yaw", 0.31 * m.side * m.head()).set("roll", 0.044 * m.side * m.head()).closingBlink(0.84);
}

void glance(Moment& m)
{
    // The extra factor brings the eyes back between 34.5 and 43 percent, long before eyes() would.
    // The head stays where it is.
    m.set("gazeX", 1.22 * m.side * m.eyes() * m.ease((0.43 - m.progress) / 0.085));
    m.drive(m.side < 0 ? "browL" : "browR", 0.3 * m.wave(0.04, 0.46));
}

// Both sides run from -1 to 1 and may lie between, so a caller can slide the look across. The brow
// on the side of the gaze rises more: 0.65 against 0.23 at full side.
void lookUp(Moment& m, double eyeSide, double headSide, double reach)
{
    m.set("gazeX", reach * eyeSide * m.eyes()).set("gazeY", -m.eyes() * (1.1 - 0.18 * m.wave(0.36, 0.2)));
    m.set("yaw", 0.14 * headSide * m.head()).set("pitch", 0.117 * m.head()).set("roll", -0.063 * headSide * m.head());
    m.drive("browL", 0.44 - 0.21 * eyeSide).drive("browR", 0.44 + 0.21 * eyeSide).closingBlink(0.88);
}

void consider(Moment& m)
{
    // Looks to one side and then crosses to the other. The eyes cross from 40 percent on; the head
    // follows 0.15 s later, turned into a share of the cue here, and takes longer.
    lookUp(m, 2 * m.after(0.4, 0.075) - 1, 2 * m.after(0.4 + Moment::headLag / m.cue.seconds, 0.17) - 1, 0.76);
}

void read(Moment& m, double side, double sweep)
{
    const double nextLine = m.after(0.432, 0.054);
    // Position on the line from 0 to 1, in two jumps as reading eyes make them: 0.48, then 1.
    // Subtracting nextLine brings it back to 0 for the second line, which goes the same way.
    const double alongLine = 0.48 * m.after(0.2, 0.045) + 0.52 * m.after(0.315, 0.045) - nextLine +
                             0.48 * m.after(0.51, 0.045) + 0.52 * m.after(0.625, 0.045);
    // Maps 0 to 1 onto a sweep around the page. With side 1 and sweep 0.38, gazeX runs from 0.46
    // to 1.22 before eyes() scales it.
    m.set("gazeX", m.eyes() * (0.84 * side + sweep * (2 * alongLine - 1)));
    m.set("gazeY", m.eyes() * (0.89 + 0.29 * nextLine));
    m.set("yaw", m.head() * (0.042 * std::sin(2 * pi * (m.progress - 0.29)) + 0.225 * side));
    m.set("pitch", -m.head() * (0.164 + 0.034 * m.after(0.51, 0.13)));
    m.set("roll", -0.045 * side * m.head());
    m.set("leanIn", 0.32 * m.head()).set("lower", 0.26 * m.eyes()).set("knit", 0.28 * m.head()).closingBlink(0.76);
}

void returnToCamera(Moment& m)
{
    for (const auto& channel : FaceCue::returnChannels) {
        const auto held = m.circumstances.releasing.find(channel);
        // A channel that was not held stays out of the pose. With nothing to release, only the
        // stillness, the nod and the blink remain.
        if (held == m.circumstances.releasing.end())
            continue;
        // Starts at the full held value, whatever the intensity, so that nothing jumps. The gaze
        // is back after 0.17 s, the rest between 0.15 s and 0.47 s.
        const double back = channel.starts_with("gaze") ? m.time / 0.17 : (m.time - Moment::headLag) / 0.32;
        m.pose[channel] = held->second * (1 - m.ease(back));
    }
    // Comes after the loop, so that the nod adds to the returning pitch instead of being
    // overwritten.
    m.drive("still").nod(0.38, 0.33, 0.36).blink(0.65 * m.bump((m.time - 0.055) / 0.175));
}

// clang-format off
const QHash<QString, void (*)(Moment&)> rules = {
    {"yaw", angle},
    {"pitch", angle},
    {"roll", angle},
    {"head_left", [](Moment& m) { m.drive("yaw", -0.34); }},
    {"head_right", [](Moment& m) { m.drive("yaw", 0.34); }},
    {"head_up", [](Moment& m) { m.drive("pitch", 0.29); }},
    {"head_down", [](Moment& m) { m.drive("pitch", -0.29); }},
    {"gaze_to", [](Moment& m) { m.gaze(m.cue.x, m.cue.y); }},
    {"gaze_camera", [](Moment& m) { m.drive("still"); }},
    {"gaze_away", [](Moment& m) { m.gaze(m.side, 0); }},
    {"gaze_down", [](Moment& m) { m.gaze(0, 1); }},
    {"blink", blink},
    {"lid_lower", [](Moment& m) { m.drive("lower"); }},
    {"eyes_widen", [](Moment& m) { m.drive("widen"); }},
    {"brow_raise", [](Moment& m) { m.brows(1); }},
    {"brow_inner_up", [](Moment& m) { m.drive("inner"); }},
    {"brow_knit", [](Moment& m) { m.drive("knit"); }},
    {"lip_press", [](Moment& m) { m.drive("press"); }},
    {"lip_corner_up", [](Moment& m) { m.corners(1); }},
    {"lips_part", [](Moment& m) { m.drive("part"); }},
    {"purse", [](Moment& m) { m.drive("purse"); }},
    {"bite_lip_light", [](Moment& m) { m.drive("bite", 0.7); }},
    {"cheek_raise", [](Moment& m) { m.drive("cheek"); }},
    {"nose_wrinkle_light", [](Moment& m) { m.drive("nose", 0.7); }},
    {"genuine_smile", [](Moment& m) { m.corners(1).drive("cheek").drive("lower", 0.36); }},
    {"polite_smile", [](Moment& m) { m.corners(0.55); }},
    {"shy_smile", [](Moment& m) { m.corners(0.7).gaze(0.2, 0.85).drive("roll", -0.09); }},
    {"proud_smile", [](Moment& m) { m.corners(0.8).drive("pitch", 0.2); }},
    {"grin", [](Moment& m) { m.corners(1.3).drive("cheek", 1.25).drive("part", m.wave(0.12, 0.53)); }},
    {"wonder", [](Moment& m) { m.brows(1).drive("part", 0.6).blink(m.wave(0.22, 0.31)); }},
    {"surprise_light", [](Moment& m) { m.brows(0.98).drive("widen", 0.9 * m.wave(0, 0.65)); }},
    {"intrigued", [](Moment& m) { m.drive("lower", 0.48).drive("leanIn", 0.86).drive("browR", 0.46); }},
    {"focus", [](Moment& m) { m.drive("knit").drive("press", 0.76).drive("still"); }},
    {"deep_thought", [](Moment& m) { m.gaze(0.65, -0.86).drive("purse", 0.6); }},
    {"recall", [](Moment& m) { m.gaze(-0.2, -0.9 * m.wave(0, 0.52)).nod(0.86, 0.48, 0.43); }},
    {"aha", [](Moment& m) { m.brows(m.wave(0, 0.58)).corners(0.76); }},
    {"hesitant", [](Moment& m) { m.drive("press", 0.86).gaze(-0.88 * m.wave(0, 0.65), 0.05); }},
    {"doubtful_light", [](Moment& m) { m.drive("browL").drive("cornerR", 0.67).drive("roll", 0.05); }},
    {"empathy", [](Moment& m) { m.drive("inner", 0.85).drive("lower", 0.29).nod(0.52, 0.08, 0.87); }},
    {"worry_light", [](Moment& m) { m.drive("inner").drive("press", 0.65); }},
    {"relief", [](Moment& m) { m.blink(m.wave(0.05, 0.38)).corners(0.72).drive("drop", 0.55); }},
    {"calm", [](Moment& m) { m.drive("lower", 0.51).drive("still").drive("drop", 0.4); }},
    {"playful", [](Moment& m) { m.drive("cornerL").drive("roll", -0.21); }},
    {"impressed", [](Moment& m) { m.brows(0.9).drive("purse", 0.77).nod(0.57, 0.12, 0.66); }},
    {"grateful", [](Moment& m) { m.corners(0.75).nod(0.68, 0.1, 0.84); }},
    {"apologetic", [](Moment& m) { m.drive("lower", 0.55).drive("inner", 0.7).gaze(0, 0.95 * m.wave(0, 0.84)); }},
    {"embarrassed_light", [](Moment& m) { m.gaze(0.91 * m.wave(0, 0.6), 0.3).corners(0.52); }},
    {"determined", [](Moment& m) { m.drive("still").drive("press").drive("knit", 0.35); }},
    {"patient", [](Moment& m) { m.drive("still").corners(0.46).blink(m.wave(0.2, 0.37)); }},
    {"waiting", [](Moment& m) { m.brows(0.45).drive("roll", 0.14).drive("still"); }},
    {"inviting", [](Moment& m) { m.brows(0.62).nod(0.57, 0.12, 0.66).arms("openHands"); }},
    {"listening_hard", [](Moment& m) { m.drive("yaw", -0.26).drive("roll", 0.09).drive("lower", 0.38); }},
    {"agreeing_strongly", [](Moment& m) { m.brows(0.67).nod(1, 0.03, 0.42).nod(0.9, 0.49, 0.43); }},
    {"thinking_aloud", [](Moment& m) { m.drive("gazeX", 0.56 * m.cycles(1)).drive("gazeY", -0.44); }},
    {"nod", [](Moment& m) { m.nod(1, 0.12, 0.66); }},
    {"shake", [](Moment& m) { m.drive("yaw", 0.21 * m.cycles(1)); }},
    {"head_bob", [](Moment& m) { m.drive("pitch", 0.1 * m.cycles(2)); }},
    {"tilt", [](Moment& m) { m.drive("roll", 0.24 * m.side); }},
    {"chin_tuck", [](Moment& m) { m.drive("pitch", -0.22).drive("gazeY", 0.36); }},
    {"chin_lift", [](Moment& m) { m.drive("pitch", 0.24).drive("gazeY", -0.24); }},
    {"look_at_stage", [](Moment& m) { m.gaze(0.86 * m.side, 0.24); }},
    {"point_at_slide", [](Moment& m) { m.gaze(0.86 * m.side, 0.24).arms(m.side < 0 ? "pointL" : "pointR"); }},
    {"lean_in", [](Moment& m) { m.drive("leanIn"); }},
    {"lean_back", [](Moment& m) { m.drive("leanBack"); }},
    {"shrug", [](Moment& m) { m.drive("shrug"); }},
    {"shoulder_drop", [](Moment& m) { m.drive("drop"); }},
    {"breath", [](Moment& m) { m.drive("breath", m.wave(0, 1)); }},
    {"open_hands", [](Moment& m) { m.arms("openHands"); }},
    {"turn_left", turn},
    {"turn_right", turn},
    {"glance_left", glance},
    {"glance_right", glance},
    {"gaze_up", [](Moment& m) { m.set("gazeY", -1.2 * m.eyes()).set("widen", 0.25 * m.eyes()); }},
    {"think_up_left", [](Moment& m) { lookUp(m, -1, -1, 0.96); }},
    {"think_up_right", [](Moment& m) { lookUp(m, 1, 1, 0.96); }},
    {"considering", consider},
    {"read_paper_left", [](Moment& m) { read(m, -1, 0.38); }},
    {"read_paper_right", [](Moment& m) { read(m, 1, 0.38); }},
    {"scan_notes", [](Moment& m) { read(m, 0, 0.78); }},
    {"return_to_camera", returnToCamera},
};
// clang-format on

} // namespace

FacePose FaceCue::sample(double t, const Circumstances& circumstances) const
{
    // A name without a rule yields a null pointer and thus an empty pose. The negated range also
    // catches NaN, a time at or past the end, and a length of 0, by which Moment would divide.
    const auto rule = rules.value(id);
    if (!rule || !(t >= 0 && t < seconds && intensity > 0))
        return {};

    Moment moment(*this, t, circumstances);
    rule(moment);
    // The rest of the cue goes on: a genuine_smile loses its corners but keeps "cheek" and
    // "lower".
    if (circumstances.speaking) {
        for (const auto& channel : mouthChannels)
            moment.pose.erase(channel);
    }
    // A member of a local is not moved by a plain return, so the move is spelled out to avoid a
    // copy.
    return std::move(moment.pose);
}

} // namespace sollerin
