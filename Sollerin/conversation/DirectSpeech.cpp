/*
 * Synthesizes a text in the background, then plays it on the main thread while a timer announces
 * the words as they are reached. The constructor starts the work, and a failed synthesis or start
 * of playback is reported as finished with false.
 */
#include "Sollerin/conversation/DirectSpeech.h"

#include "platform/audio/AudioPlayer.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {

DirectSpeech::DirectSpeech(const QString& text, const SystemVoice& voice, Callbacks callbacks)
    : callbacks_(std::move(callbacks))
{
    auto rendered = lifetime_.guard([this](std::optional<Speech> speech) { play(std::move(speech)); });
    runInBackground([text, voice, rendered] {
        postToMain([rendered = rendered, speech = synthesize(text, voice)]() mutable { rendered(std::move(speech)); });
    });
}

// Defined here because the header only declares AudioPlayer, and unique_ptr needs the full type to
// delete it.
DirectSpeech::~DirectSpeech() = default;

void DirectSpeech::play(std::optional<Speech> speech)
{
    if (speech) {
        speech_ = std::move(*speech);
        player_ = std::make_unique<AudioPlayer>(std::move(speech_.samples), speech_.rate);
    }
    if (!player_ || !player_->play(callbacks_.finished))
        return notify(callbacks_.finished, false);
    wordTimer_.repeat(30ms, [this] { announceWord(); });
}

void DirectSpeech::announceWord()
{
    // The playback time becomes a sample position: 0.5 s at 24000 samples per second is 12000, so
    // a mark at 11000 is due. One word goes out per tick, and nextWord_ moves on before the
    // callback runs, since that may destroy this object.
    const auto heardSamples = static_cast<std::int64_t>(player_->currentTime() * speech_.rate);
    if (nextWord_ < speech_.marks.size() && speech_.marks[nextWord_].sample <= heardSamples)
        notify(callbacks_.word, qsizetype(speech_.marks[nextWord_++].length));
}

} // namespace sollerin
