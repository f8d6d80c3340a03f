#pragma once

#include "Sollerin/voices/AvatarVoice.h"

namespace sollerin {

// One short phrase, said several times with an exact silence in between.
class TimedSpeech {
public:
    static std::optional<TimedSpeech> create(const QString& phrase, std::int64_t repeats, std::int64_t pauseMs);

    const QString& phrase() const { return phrase_; }
    int repeats() const { return repeats_; }
    int pauseMs() const { return pauseMs_; }
    // All repetitions as one text.
    QString line() const;

    // Makes the whole sequence from a take of the phrase spoken once.
    std::optional<AvatarVoice::Take> assemble(const AvatarVoice::Take& take) const;
    // Whether the sound and the score have exactly this timing.
    bool verify(const AvatarVoice::Take& take) const;

    static bool check();

    bool operator==(const TimedSpeech&) const = default;

private:
    TimedSpeech(QString phrase, int repeats, int pauseMs);
    std::int64_t gapSamples(int rate) const { return (std::int64_t(pauseMs_) * rate + 500) / 1000; }

    QString phrase_;
    int repeats_;
    int pauseMs_;
};

} // namespace sollerin
