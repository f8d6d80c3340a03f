#pragma once

#include "Sollerin/avatar/AvatarPlaybackClock.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/core/Json.h"
#include "platform/speech/Synthesis.h"

#include <atomic>
#include <functional>
#include <memory>

namespace sollerin {

// A player that the avatar can follow.
class TakePlayer final : public AudioPlayer, public AvatarPlaybackClock {
public:
    using AudioPlayer::AudioPlayer;

    double currentTime() const override { return AudioPlayer::currentTime(); }
    bool isPlaying() const override { return AudioPlayer::isPlaying(); }
};

// Renders exactly one utterance into a take. Hold it until the take has arrived: releasing it cancels the render.
// Usable from any thread; completions come on the main thread.
class AvatarVoice {
public:
    // One rendered utterance. Copies share the player.
    struct Take {
        std::shared_ptr<TakePlayer> player;
        // The lip-sync score.
        Json score;
        int words = 0;
        std::vector<std::int16_t> samples;
        int rate = 0;
        // Seconds from the start of the samples to the first audible moment.
        double speechOnset = 0;
    };
    using Done = std::function<void(std::optional<Take>)>;

    static constexpr int neuralRate = 24'000;
    static constexpr int longestSeconds = 42;
    static constexpr int mostWords = 320;

    AvatarVoice() = default;
    AvatarVoice(const AvatarVoice&) = delete;
    AvatarVoice& operator=(const AvatarVoice&) = delete;
    ~AvatarVoice() { cancel(); }

    void render(const QString& text, const SystemVoice& voice, Done done);
    // Blocks. `marks` is a list of [seconds, word] pairs; those that do not fit the text are skipped.
    std::optional<Take> renderPCM(const QString& text, const QByteArray& pcm, int rate, const Json& marks);

    // `done` is never called afterwards.
    void cancel() { *cancelled_ = true; }
    bool isCancelled() const { return *cancelled_; }

    static Take makeTake(std::vector<std::int16_t> samples, int rate, Json score, int words, double speechOnset);

private:
    bool begin() { return !used_.exchange(true) && !isCancelled(); }

    std::atomic<bool> used_ = false;
    const std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace sollerin
