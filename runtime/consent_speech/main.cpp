#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/FileDescriptor.h"
#include "platform/speech/Recognizer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <ranges>
#include <sysexits.h>
#include <unistd.h>

using namespace sollerin;

namespace {

constexpr int maxSeconds = 8;
constexpr auto agreement = "i agree to the live audio";

QStringList refusals()
{
    return {"no",
            "no thanks",
            "no thank you",
            "i refuse",
            "i disagree",
            "i do not agree",
            "i don't agree",
            "i do not consent",
            "i don't consent",
            "no i do not agree",
            "no i don't agree",
            "i do not agree to the live audio",
            "i don't agree to the live audio",
            "i can't agree to the live audio",
            "i won't agree to the live audio",
            "i never agreed to the live audio",
            "i disagree to the live audio",
            "i disagree with the live audio",
            "i object to the live audio"};
}

// Sentences that sound enough like an answer to pass for one unless the recogniser knows them too.
QStringList nearMisses()
{
    return {"i agree to the live video",
            "i agree to the live radio",
            "i agree to the live studio",
            "i agreed to the live video",
            "i might agree to the live audio",
            "do i agree to the live audio",
            "they agree to the live audio",
            "you agree to the live audio",
            "why agree to the live audio",
            "i agree to no live audio",
            "i agree to the live audio but",
            "i agree to the live audio not",
            "no i agree to the live audio",
            "if i agree to the live audio",
            "i agree",
            "i don't know",
            "i do not know"};
}

// Where the answer lies in a recording: from the first to the last sound that stands clearly above the recording's
// quiet parts.
constexpr int frameSamples = Recognizer::sampleRate / 100;
constexpr double quietestShare = 0.1;
constexpr double aboveQuiet = 12;   // dB
constexpr double lowestLevel = -60; // dB below full scale
constexpr int shortestSound = 3;    // frames, so that a click is not an answer

// The decoder judges the sound against its mean over all that it is given, so the answer is cut out of the window
// with a fixed margin wherever it began, and digital silence, which no room has and in which the model hears sounds,
// gets a floor of quiet noise well below the voice. Small changes of either still tip a doubtful decision, so the
// answer is heard in a few of these cuts and counts only when most of them agree.
constexpr double margins[] = {0.1, 0.2, 0.3}; // seconds
constexpr double noiseFloors[] = {50, 38};    // dB below the loudest sound of the answer

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    double loudest = lowestLevel;
};

double levelOf(std::span<const float> frame)
{
    double energy = 0;
    for (const float sample : frame)
        energy += double(sample) * sample;
    return 10 * std::log10(energy / double(frame.size()) + 1e-12);
}

// Nothing when no sound stands out, as in silence or steady noise.
std::optional<Span> answerIn(std::span<const float> sound)
{
    std::vector<double> levels;
    for (std::size_t at = 0; at + frameSamples <= sound.size(); at += frameSamples)
        levels.push_back(levelOf(sound.subspan(at, frameSamples)));
    if (levels.empty())
        return std::nullopt;

    auto sorted = levels;
    const auto quiet = sorted.begin() + std::ptrdiff_t(double(sorted.size()) * quietestShare);
    std::ranges::nth_element(sorted, quiet);
    const double threshold = std::max(*quiet + aboveQuiet, lowestLevel);

    std::optional<Span> answer;
    for (std::size_t frame = 0, run = 0; frame < levels.size(); ++frame) {
        run = levels[frame] >= threshold ? run + 1 : 0;
        if (run < shortestSound)
            continue;
        if (!answer)
            answer = Span{.begin = (frame + 1 - shortestSound) * frameSamples};
        answer->end = (frame + 1) * frameSamples;
    }
    if (answer)
        answer->loudest = *std::max_element(levels.begin() + std::ptrdiff_t(answer->begin / frameSamples),
                                            levels.begin() + std::ptrdiff_t(answer->end / frameSamples));
    return answer;
}

std::vector<std::int16_t> cut(std::span<const float> sound, const Span& answer, double margin, double noiseFloor)
{
    const auto extra = std::size_t(margin * Recognizer::sampleRate);
    std::vector<float> part(answer.end - answer.begin + 2 * extra);
    // The same noise for every recording, so that one recording always gets the same answer.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0, float(std::pow(10, (answer.loudest - noiseFloor) / 20)));
    for (std::size_t index = 0; index < part.size(); ++index) {
        const auto at = std::ptrdiff_t(answer.begin + index) - std::ptrdiff_t(extra);
        part[index] = (at >= 0 && std::size_t(at) < sound.size() ? sound[std::size_t(at)] : 0) + noise(random);
    }
    return pcmFromFloats(part);
}

// "Y", "N" or nothing.
QByteArray verdictOf(Recognizer& recognizer, std::span<const float> sound)
{
    const auto answer = answerIn(sound);
    if (!answer)
        return {};
    const QStringList phrases = QStringList{agreement} + refusals() + nearMisses();
    const auto verdictFor = [&](const std::optional<QString>& said) -> QByteArray {
        return said == agreement ? "Y" : said && refusals().contains(*said) ? "N" : "";
    };
    constexpr int cuts = std::size(margins) * std::size(noiseFloors);
    std::map<QByteArray, int> votes;
    int heard = 0;
    for (const double margin : margins) {
        for (const double noiseFloor : noiseFloors) {
            const QByteArray verdict = verdictFor(recognizer.match(cut(sound, *answer, margin, noiseFloor), phrases));
            const int count = ++votes[verdict];
            ++heard;
            // Once one answer has most of the votes, or none can get them, the other cuts change nothing.
            if (2 * count > cuts)
                return verdict;
            if (2 * (std::ranges::max(votes | std::views::values) + cuts - heard) <= cuts)
                return {};
        }
    }
    return {};
}

} // namespace

// Reads one recording of mono 16-bit PCM at the given rate. It answers "Y" for the sentence of agreement and nothing
// but that, "N" for a plain refusal, and nothing for anything else.
int main(int argumentCount, char** arguments)
{
    const int rate = argumentCount == 2 ? QByteArray(arguments[1]).toInt() : 0;
    if (rate != 16'000 && rate != 24'000 && rate != 48'000)
        return EX_USAGE;

    const auto pcm = readToEnd(STDIN_FILENO, 2 * rate * maxSeconds);
    const auto speech =
        pcm ? resample(floatsFromPcm(samplesOf<std::int16_t>(*pcm)), rate, Recognizer::sampleRate) : std::nullopt;
    const auto recognizer = Recognizer::load();
    if (!speech || !recognizer)
        return speech ? EX_UNAVAILABLE : EX_DATAERR;

    const QByteArray verdict = verdictOf(*recognizer, *speech);
    return verdict.isEmpty() || writeAll(STDOUT_FILENO, verdict) ? EX_OK : EX_IOERR;
}
