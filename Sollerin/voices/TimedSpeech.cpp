/*
 * Builds and checks a sound in which one phrase recurs with equal silences. create admits only
 * short plain phrases within fixed limits. assemble cuts a take from its first to its last loud
 * sample, copies that stretch for each repetition and moves the mouth, beat and energy cues with
 * it. verify works the other way: it derives the layout from the sample count and compares sound
 * and score with it. Both rely on Layout, which counts in whole samples so that rounding does not
 * add up over the repetitions.
 */
#include "Sollerin/voices/TimedSpeech.h"

#include "Sollerin/voices/SpeechAnalysis.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace sollerin {
namespace {

constexpr int framesPerSecond = SpeechAnalysis::framesPerSecond;
constexpr int longestSequenceSeconds = 40;
constexpr qsizetype maxPhraseUtf16Units = 80;
constexpr qsizetype maxLineUtf16Units = 280;

using Numbers = std::vector<double>;
using Rows = std::vector<Numbers>;

// Where the repetitions lie, in samples.
struct Layout {
    std::int64_t rate;
    std::int64_t repeats;
    std::int64_t voiced;
    std::int64_t gap;

    std::int64_t start(std::int64_t repetition) const { return repetition * (voiced + gap); }
    // No gap follows the last repetition. At 24,000 Hz, five repetitions of 2,400 samples with
    // gaps of 7,992 start 10,392 apart and total 5 * 10,392 - 7,992 = 43,968.
    std::int64_t total() const { return start(repeats) - gap; }
    // A phrase needs at least 20 ms of sound. This also refuses the zero or negative length that
    // assemble computes when no sample is loud.
    bool fits() const { return voiced >= rate / 50 && total() <= longestSequenceSeconds * rate; }
    double seconds(std::int64_t sample) const { return double(sample) / rate; }
    // The first energy frame that begins at or after the sample.
    std::int64_t frameFrom(std::int64_t sample) const { return (sample * framesPerSecond + rate - 1) / rate; }

    Rows windows() const
    {
        Rows all;
        for (std::int64_t repetition = 0; repetition < repeats; ++repetition)
            all.push_back({seconds(start(repetition)), seconds(start(repetition) + voiced)});
        return all;
    }
};

// The parts of a score that move with the sound.
struct Cues {
    Numbers energy;
    Rows mouth;
    Rows beats;
};

bool isLoud(std::int16_t sample)
{
    // The sample is promoted to int, so even -32768 has an absolute value.
    return std::abs(sample) >= 48;
}

bool isSupportedRate(int rate)
{
    return rate >= 8'000 && rate <= 96'000;
}

std::optional<Numbers> numbersOf(const Json* list)
{
    if (!list || !list->is_array() || !std::ranges::all_of(*list, &Json::is_number))
        return std::nullopt;
    return list->get<Numbers>();
}

std::optional<Rows> rowsOf(const Json* list)
{
    if (!list || !std::ranges::all_of(*list, [](const Json& row) { return numbersOf(&row).has_value(); }))
        return std::nullopt;
    return list->get<Rows>();
}

std::optional<Cues> cuesOf(const Json& score)
{
    const auto energy = numbersOf(listAt(score, "energy"));
    const auto mouth = rowsOf(listAt(score, "mouth"));
    const auto beats = rowsOf(listAt(score, "beats"));
    // Beats may be an empty list, but there must be at least one mouth row.
    if (!energy || !mouth || mouth->empty() || !beats)
        return std::nullopt;
    return Cues{*energy, *mouth, *beats};
}

// The first number of an event is its time in seconds; at least two more must follow, and none may
// be infinite or NaN.
bool isEvent(const Numbers& row)
{
    return row.size() >= 3 && std::ranges::all_of(row, [](double number) { return std::isfinite(number); });
}

Rows repeatEvents(const Rows& events, const Layout& layout, std::int64_t firstLoud)
{
    Rows repeated;
    for (std::int64_t repetition = 0; repetition < layout.repeats; ++repetition) {
        // Copied on purpose, since each repetition writes its own time into the event.
        for (Numbers event : events) {
            // Checked before the conversion to samples, so that llround gets a value in range.
            if (!isEvent(event) || event[0] < 0 || event[0] > AvatarVoice::longestSeconds)
                continue;
            // Event times count from the start of the take, so the leading quiet is subtracted.
            // With firstLoud 480 at 24,000 Hz, an event at 0.05 s is sample 1,200 and moves to
            // 720, or 0.03 s into each repetition. Events outside the phrase are pulled to its
            // first or last sample, which keeps them inside the half-open window that eventsMatch
            // demands.
            const auto offset =
                std::clamp<std::int64_t>(std::llround(event[0] * layout.rate) - firstLoud, 0, layout.voiced - 1);
            event[0] = layout.seconds(layout.start(repetition) + offset);
            repeated.push_back(std::move(event));
        }
    }
    return repeated;
}

Numbers repeatEnergy(const Numbers& energy, const Layout& layout, std::int64_t firstLoud)
{
    // Starts as zeros; frames that begin in a gap are not written and stay silent.
    Numbers repeated(layout.frameFrom(layout.total()));
    for (std::int64_t repetition = 0; repetition < layout.repeats; ++repetition) {
        const auto start = layout.start(repetition);
        for (auto frame = layout.frameFrom(start); frame < layout.frameFrom(start + layout.voiced); ++frame) {
            // Goes from the output frame to its first sample, from there to the matching sample of
            // the take, and back to a frame. With firstLoud 480 and a repetition starting at
            // 10,392, frame 44 begins at sample 10,560, which matches take sample 648 and so
            // energy frame 2. Frames beyond the take's energy list stay zero.
            const auto source =
                (firstLoud + frame * layout.rate / framesPerSecond - start) * framesPerSecond / layout.rate;
            if (source < std::ssize(energy))
                repeated[frame] = energy[source];
        }
    }
    return repeated;
}

// The layout must already be known to fit the samples, because the spans are cut without further
// checks.
bool soundMatches(std::span<const std::int16_t> samples, const Layout& layout)
{
    const auto phrase = samples.first(layout.voiced);
    // A phrase with quiet edges would make the audible pause longer than the gap.
    if (!isLoud(phrase.front()) || !isLoud(phrase.back()))
        return false;
    for (std::int64_t repetition = 1; repetition < layout.repeats; ++repetition) {
        const auto start = layout.start(repetition);
        // Repetitions must be identical sample for sample, and the gap before each must be pure
        // zeros; identity makes a nonzero sample count as true.
        if (!std::ranges::equal(samples.subspan(start, layout.voiced), phrase) ||
            std::ranges::any_of(samples.subspan(start - layout.gap, layout.gap), std::identity()))
            return false;
    }
    return true;
}

bool energyMatches(const Numbers& energy, const Layout& layout)
{
    // The length is settled first: it keeps the first sample of each frame below the total, so
    // that repetition is a valid index into heard.
    if (std::ssize(energy) != layout.frameFrom(layout.total()))
        return false;
    std::vector<bool> heard(layout.repeats);
    for (std::int64_t frame = 0; frame < std::ssize(energy); ++frame) {
        const auto sample = frame * layout.rate / framesPerSecond;
        const auto repetition = sample / (layout.voiced + layout.gap);
        // A frame belongs to the place where it begins. One that starts in a gap must be exactly
        // zero, while one that starts in the phrase may reach into the gap.
        if (sample - layout.start(repetition) >= layout.voiced && energy[frame] != 0)
            return false;
        if (energy[frame] > 0)
            heard[repetition] = true;
    }
    return std::ranges::count(heard, true) == layout.repeats;
}

// Mouth and beat events must all fall within some window, start included and end excluded. Each
// window also needs a mouth event, but not a beat.
bool eventsMatch(const Cues& cues, const Rows& windows)
{
    const auto liesIn = [](const Numbers& event, const Numbers& window) {
        return isEvent(event) && event[0] >= window[0] && event[0] < window[1];
    };
    const auto liesInAWindow = [&](const Numbers& event) {
        return std::ranges::any_of(windows, [&](const Numbers& window) { return liesIn(event, window); });
    };
    const auto movesTheMouth = [&](const Numbers& window) {
        return std::ranges::any_of(cues.mouth, [&](const Numbers& event) { return liesIn(event, window); });
    };
    return std::ranges::all_of(cues.mouth, liesInAWindow) && std::ranges::all_of(cues.beats, liesInAWindow) &&
           std::ranges::all_of(windows, movesTheMouth);
}

bool isPlainPhrase(const QString& phrase)
{
    return matchesWhole(phrase, R"([\p{L}\p{M}\p{N} .,!?;:'’"“”()–—-]+)") && containsMatch(phrase, R"([\p{L}\p{N}])") &&
           !containsMatch(phrase, R"(\A |  | \z)") && !hasDefaultIgnorable(phrase) &&
           !containsMatch(phrase, R"((?i)(?:\bwww\.|\bmailto:|^[-+] ))");
}

} // namespace

TimedSpeech::TimedSpeech(QString phrase, int repeats, int pauseMs)
    : phrase_(std::move(phrase))
    , repeats_(repeats)
    , pauseMs_(pauseMs)
{
}

std::optional<TimedSpeech> TimedSpeech::create(const QString& phrase, std::int64_t repeats, std::int64_t pauseMs)
{
    // The ranges are checked while the numbers are still 64 bits wide, before the product and the
    // narrowing to int. The line has one space between repetitions: 80 units four times make 4 *
    // 81 - 1 = 323, over the limit of 280.
    if (repeats < 2 || repeats > 12 || pauseMs < 100 || pauseMs > 3000 || phrase.size() > maxPhraseUtf16Units ||
        repeats * (phrase.size() + 1) - 1 > maxLineUtf16Units || !isPlainPhrase(phrase))
        return std::nullopt;
    return TimedSpeech(phrase, int(repeats), int(pauseMs));
}

QString TimedSpeech::line() const
{
    return QStringList(repeats_, phrase_).join(' ');
}

std::optional<AvatarVoice::Take> TimedSpeech::assemble(const AvatarVoice::Take& take) const
{
    const auto& source = take.samples;
    if (take.words > AvatarVoice::mostWords || !isSupportedRate(take.rate) ||
        std::ssize(source) > AvatarVoice::longestSeconds * take.rate)
        return std::nullopt;
    const auto cues = cuesOf(take.score);
    // NaN fails both comparisons and is refused as well.
    if (!cues || !std::ranges::all_of(cues->energy, [](double level) { return level >= 0 && level <= 1; }))
        return std::nullopt;

    const auto first = std::ranges::find_if(source, isLoud);
    // base() of the reverse iterator points one past the last loud sample, so first and end bound
    // the phrase directly.
    const auto end = std::find_if(source.rbegin(), source.rend(), isLoud).base();
    const Layout layout{.rate = take.rate, .repeats = repeats_, .voiced = end - first, .gap = gapSamples(take.rate)};
    if (!layout.fits())
        return std::nullopt;
    const auto firstLoud = first - source.begin();
    const Rows mouth = repeatEvents(cues->mouth, layout, firstLoud);
    // verify wants mouth movement in each window, so a take whose mouth events were all dropped is
    // of no use.
    if (mouth.empty())
        return std::nullopt;

    // The samples start as zeros, so only the phrases need copying and the gaps are silent
    // already.
    std::vector<std::int16_t> samples(layout.total());
    for (int repetition = 0; repetition < repeats_; ++repetition)
        std::copy(first, end, samples.begin() + layout.start(repetition));
    Json score = {{"duration", layout.seconds(layout.total())},
                  {"speechWindows", layout.windows()},
                  {"mouth", mouth},
                  {"beats", repeatEvents(cues->beats, layout, firstLoud)},
                  {"energy", repeatEnergy(cues->energy, layout, firstLoud)}};
    return AvatarVoice::makeTake(std::move(samples), take.rate, std::move(score), repeats_ * take.words, 0);
}

bool TimedSpeech::verify(const AvatarVoice::Take& take) const
{
    if (!isSupportedRate(take.rate))
        return false;
    const auto count = std::ssize(take.samples);
    const auto gap = gapSamples(take.rate);
    // Solves the layout for the phrase length: (43,968 - 4 * 7,992) / 5 = 2,400. A remainder is
    // lost in the division, so the total is compared with the count before any samples are
    // inspected.
    const Layout layout{
        .rate = take.rate, .repeats = repeats_, .voiced = (count - gap * (repeats_ - 1)) / repeats_, .gap = gap};
    const auto cues = cuesOf(take.score);

    // The times are compared exactly: both sides divide the same two integers.
    return cues && layout.fits() && layout.total() == count &&
           numberAt(take.score, "duration") == layout.seconds(count) &&
           rowsOf(listAt(take.score, "speechWindows")) == layout.windows() && soundMatches(take.samples, layout) &&
           energyMatches(cues->energy, layout) && eventsMatch(*cues, layout.windows());
}

bool TimedSpeech::check()
{
    const auto timed = create("Oh.", 5, 333);
    if (!timed || timed->line() != "Oh. Oh. Oh. Oh. Oh." || create(QString(80, 'a'), 4, 100))
        return false;
    for (const char* phrase :
         {"", " a", "a ", "a  b", "a\n", "a\u200bb", "a\u00a0b", "a\tb", "<b>Oh</b>", "https://example.com"}) {
        if (create(phrase, 2, 100))
            return false;
    }

    const Json score = {
        {"energy", Numbers(20, 0.3)}, {"mouth", Rows{{0.05, 4.0, 1.0, 4.0}}}, {"beats", Rows{{0.04, 0.5, 1.0, 0.0}}}};
    // At 22,050 Hz a pause of 333 ms is 7,342.65 samples, which tests the rounding to 7,343.
    for (const int rate : {24'000, 22'050, 48'000}) {
        std::vector<std::int16_t> samples(2 * (rate / 50) + rate / 10);
        std::fill_n(samples.begin() + rate / 50, rate / 10, 8'000);
        auto take = timed->assemble({.score = score, .samples = samples, .rate = rate});
        if (!take || std::ssize(take->samples) != 5 * (rate / 10) + 4 * ((rate * 333 + 500) / 1000) ||
            !timed->verify(*take))
            return false;
        // The first sample after the first phrase: a single nonzero value in a gap must make
        // verify fail.
        take->samples[rate / 10] = 1;
        if (timed->verify(*take))
            return false;
    }
    // Nine seconds of sound five times over would exceed forty seconds.
    return !timed->assemble({.score = score, .samples = std::vector<std::int16_t>(216'000, 6'000), .rate = 24'000});
}

} // namespace sollerin
