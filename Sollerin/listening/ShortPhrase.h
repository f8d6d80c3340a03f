#pragma once

#include "platform/core/Json.h"

#include <mutex>

// The measures by which a listener's "mm-hm" is told from an interruption. Sound is 16 kHz mono 16-bit PCM.
namespace sollerin {

// The backchannel settings that concern the sound of a phrase.
struct PhrasePolicy {
    // A setting that is missing or out of range keeps its default.
    static PhrasePolicy from(const Json& settings);

    int durationMilliseconds;
    int decisionMilliseconds;
    int gapMilliseconds;
    // Of power, over the usual loudness of questions.
    double maxRatio;
    bool assist;
    // Of frequency.
    double rise;
    bool afterPause;
};

// How loud the questions on the meeting line have lately been. Safe on any thread.
class SpeechBaseline {
public:
    void observe(const QByteArray& wav);
    void clear();
    // The mean square of their loud frames.
    std::optional<double> power() const;

private:
    mutable std::mutex lock_;
    std::optional<double> power_;
};

// Speech over the reply, from its onset until it is known to be an acknowledgment or an interruption.
class ShortPhrase {
public:
    enum class Verdict { wait, classify, interruption, acknowledgment };

    ShortPhrase(double began, const PhrasePolicy& policy, std::optional<double> baseline);

    // `heard` is all of the phrase so far. It asks to classify once; whatever is not settled in time interrupts.
    Verdict evaluate(QByteArrayView heard, double now);

    // The audio to classify, once, unless it is too late or too long.
    std::optional<QByteArray> clip(QByteArrayView heard, double now);
    // Only the first answer to a clip counts.
    void answer(bool ignore);

private:
    bool staysShortAndSoft(QByteArrayView frame);
    Verdict awaitEnd(QByteArrayView heard, double now);
    Verdict awaitAnswer(QByteArrayView heard) const;

    double began_;
    PhrasePolicy policy_;
    std::optional<double> baseline_;
    qsizetype processed_ = 0;
    int quiet_ = 0;
    int voiced_ = 0;
    int continuous_ = 0;
    std::int64_t energy_ = 0;
    std::optional<qsizetype> first_;
    // Set once the phrase has ended.
    std::optional<double> deadline_;
    bool sent_ = false;
    std::optional<bool> ignore_;
};

// Whether the pitch at the end is at least `ratio` times that at the start, as in a question.
bool risesInPitch(QByteArrayView pcm, double ratio);

// Whether the reply, as 48 kHz stereo floats, has just paused at this second of it.
bool afterSpeechPause(QByteArrayView reference48kStereo, double position);

} // namespace sollerin
