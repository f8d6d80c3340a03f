/*
 * Turns a text into a take: sound with a score of cues made from an analysis of the two. `render`
 * synthesizes the sound in the background and reports on the main thread, while `renderPCM` takes
 * finished samples and answers at once. Both need `begin()` to agree first, and both end in
 * `finish`.
 */
#include "Sollerin/voices/AvatarVoice.h"

#include "Sollerin/voices/CueScript.h"
#include "platform/audio/Pcm.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Text.h"

namespace sollerin {
namespace {

std::optional<AvatarVoice::Take> finish(const QString& text, Speech speech)
{
    // The analysis needs the samples, so it comes before they are moved into the take.
    const auto analysis = analyse(text, speech);
    auto score = analysis ? CueScript::shared().score(*analysis) : std::nullopt;
    if (!score)
        return std::nullopt;
    return AvatarVoice::makeTake(std::move(speech.samples), speech.rate, std::move(*score), int(analysis->words.size()),
                                 analysis->onset);
}

std::optional<AvatarVoice::Take> speak(const QString& text, const SystemVoice& voice)
{
    auto speech = synthesize(text, voice);
    if (!speech || speech->rate < 8'000 || speech->rate > 96'000 ||
        std::ssize(speech->samples) > speech->rate * AvatarVoice::longestSeconds)
        return std::nullopt;
    // Surplus marks are dropped, but the sound is kept whole.
    if (speech->marks.size() > AvatarVoice::mostWords)
        speech->marks.resize(AvatarVoice::mostWords);
    return finish(text, std::move(*speech));
}

// Each word is looked for after the one before it, so a repeated word finds its successive places.
std::vector<WordMark> placeMarks(const QString& text, const Json& marks)
{
    std::vector<WordMark> placed;
    qsizetype cursor = 0;
    for (const Json& mark : marks) {
        if (!mark.is_array() || mark.size() != 2)
            continue;
        const auto seconds = asNumber(mark[0]);
        const auto word = asText(mark[1]);
        if (!seconds || *seconds < 0 || *seconds >= AvatarVoice::longestSeconds || !word ||
            !containsMatch(*word, R"([\p{L}\p{N}])"))
            continue;
        const auto start = text.indexOf(*word, cursor, Qt::CaseInsensitive);
        // A word that is not found leaves the cursor alone, so later words can still be placed.
        if (start < 0)
            continue;
        placed.push_back({std::int64_t(*seconds * AvatarVoice::neuralRate), start, word->size()});
        // In "the cat the dog", the first "the" moves the cursor to 3, so the second is found at
        // 8.
        cursor = start + word->size();
    }
    return placed;
}

} // namespace

void AvatarVoice::render(const QString& text, const SystemVoice& voice, Done done)
{
    // On this path `done` is never called.
    if (!begin())
        return;
    // The task captures `cancelled_` and not the object itself. The flag is read before the work,
    // to skip it, and again on the main thread, as it may have changed meanwhile.
    runInBackground([text, voice, cancelled = cancelled_, done = std::move(done)]() mutable {
        auto take = *cancelled ? std::nullopt : speak(text, voice);
        postToMain([take = std::move(take), cancelled, done = std::move(done)]() mutable {
            if (!*cancelled)
                done(std::move(take));
        });
    });
}

std::optional<AvatarVoice::Take> AvatarVoice::renderPCM(const QString& text, const QByteArray& pcm, int rate,
                                                        const Json& marks)
{
    // A sample takes two bytes, so an odd size is refused. `begin()` comes last, so that bad input
    // does not reach it.
    if (rate != neuralRate || pcm.isEmpty() || pcm.size() % 2 != 0 || pcm.size() > 2 * neuralRate * longestSeconds ||
        !begin())
        return std::nullopt;
    return finish(text, {.rate = rate, .samples = samplesOf<std::int16_t>(pcm), .marks = placeMarks(text, marks)});
}

AvatarVoice::Take AvatarVoice::makeTake(std::vector<std::int16_t> samples, int rate, Json score, int words,
                                        double speechOnset)
{
    // The player must be made before the samples are moved into the take.
    auto player = std::make_shared<TakePlayer>(samples, rate);
    return {std::move(player), std::move(score), words, std::move(samples), rate, speechOnset};
}

} // namespace sollerin
