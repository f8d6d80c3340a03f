/*
 * Turns a text and its spoken samples into word times, an energy curve, a duration and an onset.
 * The energy of each frame is measured first; if no frame is audible there is no result. The curve
 * is then scaled to the loud part of the utterance, and the words are dated last. They take their
 * times from the speech marks if at least one is usable, and otherwise from the voiced frames of
 * the curve, which must be scaled by then.
 */
#include "Sollerin/voices/SpeechAnalysis.h"

#include "platform/core/Text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace sollerin {
namespace {

constexpr int framesPerSecond = SpeechAnalysis::framesPerSecond;
constexpr double noiseFloor = 0.0015;
constexpr double audibleEnergy = 0.003;
constexpr double lowestReference = 0.025;
constexpr double voicedEnergy = 0.03;

using Word = SpeechAnalysis::Word;

// The two graphemes after the word are searched too, so a question mark behind a closing quote
// still counts. Punctuation anywhere between previousEnd and start opens a phrase; a first word
// with none before it does not. previousEnd must not exceed start.
Word wordAt(const QString& text, qsizetype previousEnd, qsizetype start, qsizetype length, double time)
{
    const QString word = text.mid(start, length);
    return {.time = time,
            .text = word,
            .endsQuestion = (word + prefixGraphemes(text.mid(start + length), 2)).contains('?'),
            .startsPhrase = containsMatch(text.mid(previousEnd, start - previousEnd), R"(\p{P})")};
}

std::vector<Word> markedWords(const QString& text, const Speech& speech)
{
    std::vector<Word> words;
    qsizetype cursor = 0;
    std::int64_t previousSample = -1;
    for (const auto& mark : speech.marks) {
        // Accepted marks move forward in both sound and text and lie inside both. A rejected mark
        // leaves cursor and previousSample alone, so the next one is compared with the last
        // accepted mark.
        if (mark.sample <= previousSample || mark.sample >= std::ssize(speech.samples) || mark.start < cursor ||
            mark.length < 0 || mark.start + mark.length > text.size())
            continue;
        words.push_back(wordAt(text, cursor, mark.start, mark.length, double(mark.sample) / speech.rate));
        cursor = mark.start + mark.length;
        previousSample = mark.sample;
    }
    return words;
}

std::vector<Word> spreadWords(const QString& text, const std::vector<double>& energy)
{
    std::vector<std::size_t> voiced;
    for (std::size_t frame = 0; frame < energy.size(); ++frame) {
        // This is the scaled level: 0.03 is passed at about 5.5 percent of the reference loudness.
        if (energy[frame] > voicedEnergy)
            voiced.push_back(frame);
    }
    if (voiced.empty())
        return {};

    static const QRegularExpression pattern(R"([\p{L}\p{N}]+(?:[’'][\p{L}]+)*)");
    // Longer words get more time, but less than in proportion: three letters weigh 2, eight
    // letters weigh 3.
    const auto weightOf = [](const QRegularExpressionMatch& match) { return std::sqrt(1.0 + match.capturedLength()); };
    double totalWeight = 0;
    for (const auto& match : pattern.globalMatch(text))
        totalWeight += weightOf(match);

    std::vector<Word> words;
    qsizetype cursor = 0;
    double weight = 0;
    for (const auto& match : pattern.globalMatch(text)) {
        // A word starts at the share of voiced frames that the words before it have used, so
        // pauses are skipped. With ten voiced frames and words of three and eight letters, the
        // second starts at 10 * 2 / 5, voiced frame 4. The minimum guards against rounding past
        // the end.
        const auto index = std::min(std::size_t(voiced.size() * weight / totalWeight), voiced.size() - 1);
        words.push_back(wordAt(text, cursor, match.capturedStart(), match.capturedLength(), 0.01 * voiced[index]));
        cursor = match.capturedEnd();
        weight += weightOf(match);
    }
    return words;
}

std::vector<double> rawEnergy(const Speech& speech)
{
    const std::int64_t count = std::ssize(speech.samples);
    const std::int16_t* samples = speech.samples.data();
    // Rounded up, so that a partial last frame has a value: 24,001 samples at 24,000 Hz make 101
    // frames.
    std::vector<double> energy((count * framesPerSecond + speech.rate - 1) / speech.rate);
    for (std::int64_t frame = 0; frame < std::ssize(energy); ++frame) {
        const auto first = frame * speech.rate / framesPerSecond;
        const auto end = std::min((frame + 1) * speech.rate / framesPerSecond, count);
        double squares = 0;
        for (auto index = first; index < end; ++index)
            squares += double(samples[index]) * samples[index];
        // Root mean square on a scale of 0 to 1, less the noise floor. A frame can hold no samples
        // when the rate is below 100, hence the divisor of at least 1.
        energy[frame] = std::max(0.0, std::sqrt(squares / std::max<std::int64_t>(1, end - first)) / 32768 - noiseFloor);
    }
    return energy;
}

} // namespace

std::optional<SpeechAnalysis> analyse(const QString& text, const Speech& speech)
{
    if (speech.rate <= 0)
        return std::nullopt;

    auto energy = rawEnergy(speech);
    const auto isAudible = [](double level) { return level > audibleEnergy; };
    std::vector<double> audible;
    std::ranges::copy_if(energy, std::back_inserter(audible), isAudible);
    if (audible.empty())
        return std::nullopt;
    // Found before the levels are rescaled, because audibleEnergy applies to raw levels.
    const auto onsetFrame = std::ranges::find_if(energy, isAudible) - energy.begin();

    // Levels are relative to the loud parts of this utterance, so that a quiet voice moves the mouth as much.
    std::ranges::sort(audible);
    // The 90th percentile of the audible frames: of eleven, the second loudest. A level equal to
    // it becomes about 0.45, and louder ones flatten out towards 0.68.
    const double reference = std::max(audible[(audible.size() - 1) * 9 / 10], lowestReference);
    for (double& level : energy)
        level = 0.68 * std::tanh(0.8 * level / reference);

    auto words = markedWords(text, speech);
    if (words.empty())
        words = spreadWords(text, energy);
    return SpeechAnalysis{.words = std::move(words),
                          .energy = std::move(energy),
                          .duration = double(speech.samples.size()) / speech.rate,
                          .onset = double(onsetFrame) / framesPerSecond};
}

} // namespace sollerin
