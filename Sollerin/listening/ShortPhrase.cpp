/*
 * Judges sound over a reply as it arrives, and interrupts as soon as a phrase is too long, too
 * loud or rising in pitch. `evaluate` is called again and again with the same growing buffer and
 * keeps its place in it. Once the phrase has ended in a pause it returns `classify`; `clip` must
 * then hand out the audio before `answer` counts, and a later `evaluate` gives the verdict. The
 * loudness to compare with comes from `SpeechBaseline`, whose state is shared under a lock.
 */
#include "Sollerin/listening/ShortPhrase.h"

#include "Sollerin/listening/SpeechPcm.h"
#include "platform/audio/Pcm.h"

#include <cmath>
#include <numeric>

namespace sollerin {

using namespace speech_pcm;

namespace {

constexpr int phrasePauseMilliseconds = 140;
constexpr int runBreakFrames = 3;
constexpr int minLoudnessFrames = 8;
constexpr int minBaselineFrames = 12;
constexpr double leadInSeconds = 0.36;
constexpr double maxPhraseSeconds = 1.5;
constexpr double answerSeconds = 0.9;
constexpr qsizetype maxClipBytes = 2 * bytesPerSecond;
constexpr qsizetype maxQuestionWavBytes = waveHeaderBytes + 20 * bytesPerSecond;

constexpr qsizetype pitchWindowBytes = 4 * frameBytes;
constexpr int pitchRate = 4'000;

// The pitch of 40 ms in hertz, if it has a clear one.
std::optional<double> pitchOf(QByteArrayView window)
{
    constexpr int length = 160;
    constexpr int shortestLag = 8;
    constexpr int longestLag = 55;
    constexpr double minPower = 409'600;

    // Adding samples in fours turns 640 at 16 kHz into 160 at 4 kHz. The sums are not divided, so
    // `minPower` applies to their larger scale.
    std::array<double, length> signal{};
    for (int index = 0; index < 4 * length; ++index)
        signal[index / 4] += sampleAt(window, index);
    // A constant offset would make the signal resemble itself at every lag, so it is removed
    // first.
    const double mean = std::accumulate(signal.begin(), signal.end(), 0.0) / length;
    for (double& value : signal)
        value -= mean;

    std::array<double, longestLag + 1> likeness{};
    for (int lag = shortestLag; lag <= longestLag; ++lag) {
        const auto product = [&](int first, int second) {
            return std::inner_product(&signal[first], &signal[first] + length - lag, &signal[second], 0.0);
        };
        const double early = product(0, 0);
        const double late = product(lag, lag);
        // Dividing by both stretches' energy makes the likeness independent of volume. Lags with
        // too little power stay at zero, which also avoids dividing by zero.
        if (std::min(early, late) > (length - lag) * minPower)
            likeness[lag] = product(0, lag) / std::sqrt(early * late);
    }

    // The first peak that is nearly the best is the period; later ones are its multiples.
    const double best = std::ranges::max(likeness);
    // A peak needs both neighbours, so lags 9 to 53 are tried: about 444 down to 75 Hz.
    for (int lag = shortestLag + 1; best >= 0.8 && lag <= longestLag - 2; ++lag) {
        if (likeness[lag] >= best - 0.045 && likeness[lag] > likeness[lag - 1] && likeness[lag] >= likeness[lag + 1])
            return static_cast<double>(pitchRate) / lag;
    }
    return std::nullopt;
}

double medianOfThree(const double* values)
{
    // Clamping one value between the other two gives the median: 100, 180, 110 yields 110, so a
    // single stray pitch has little effect.
    return std::clamp(values[0], std::min(values[1], values[2]), std::max(values[1], values[2]));
}

} // namespace

PhrasePolicy PhrasePolicy::from(const Json& settings)
{
    const auto integer = [&](const char* key, int least, int most, int usual) {
        // An empty optional compares below any number, so a missing value fails the first test and
        // is never dereferenced.
        const auto value = wholeNumberAt(settings, key);
        return value >= least && value <= most ? static_cast<int>(*value) : usual;
    };
    // The defaults of 6 dB and 4 semitones become about 3.98 times the power and 1.26 times the
    // frequency.
    return {
        .durationMilliseconds = integer("max_duration_ms", 200, 1200, 700),
        .decisionMilliseconds = integer("decision_window_ms", 100, 1000, 450),
        .gapMilliseconds = integer("continuation_gap_ms", 100, 800, 300),
        .maxRatio = std::pow(10, integer("max_energy_over_baseline_db", 0, 20, 6) / 10.0),
        .assist = textAt(settings, "prosody") != "off",
        .rise = std::pow(2, integer("rising_pitch_semitones", 1, 12, 4) / 12.0),
        .afterPause = boolAt(settings, "after_pause_is_bid").value_or(true),
    };
}

void SpeechBaseline::observe(const QByteArray& wav)
{
    if (wav.size() < waveHeaderBytes || wav.size() > maxQuestionWavBytes)
        return;
    const auto pcm = QByteArrayView(wav).sliced(waveHeaderBytes);
    // Rebuilding the file around its samples and comparing the bytes replaces parsing the header;
    // any other layout is passed over.
    if (wav != wave(pcm))
        return;

    std::int64_t energy = 0;
    int loudFrames = 0;
    for (qsizetype offset = 0; offset + frameBytes <= pcm.size(); offset += frameBytes) {
        if (const auto frame = pcm.sliced(offset, frameBytes); audible(frame)) {
            energy += sumOfSquares(frame);
            ++loudFrames;
        }
    }
    if (loudFrames < minBaselineFrames)
        return;

    const double power = static_cast<double>(energy) / static_cast<double>(loudFrames * frameSamples);
    const std::scoped_lock held(lock_);
    // The first question sets the level and later ones move it by a quarter: 1000 followed by 2000
    // gives 1250.
    power_ = power_ ? 0.25 * power + 0.75 * *power_ : power;
}

void SpeechBaseline::clear()
{
    const std::scoped_lock held(lock_);
    power_.reset();
}

std::optional<double> SpeechBaseline::power() const
{
    const std::scoped_lock held(lock_);
    return power_;
}

ShortPhrase::ShortPhrase(double began, const PhrasePolicy& policy, std::optional<double> baseline)
    : began_(began)
    , policy_(policy)
    , baseline_(baseline)
{
}

ShortPhrase::Verdict ShortPhrase::evaluate(QByteArrayView heard, double now)
{
    // This comes before everything else, so even an answer given in time is lost if nobody
    // evaluates before the deadline.
    if (deadline_ && now >= *deadline_)
        return Verdict::interruption;

    // An incomplete frame at the end waits for the next call.
    for (; processed_ + frameBytes <= heard.size(); processed_ += frameBytes) {
        if (const auto frame = heard.sliced(processed_, frameBytes); audible(frame)) {
            // After the phrase has ended, any further sound interrupts, whatever its length or
            // loudness.
            if (deadline_ || !staysShortAndSoft(frame))
                return Verdict::interruption;
        } else if (voiced_ > 0 && ++quiet_ >= runBreakFrames) {
            continuous_ = 0;
        }
    }
    return deadline_ ? awaitAnswer(heard) : awaitEnd(heard, now);
}

bool ShortPhrase::staysShortAndSoft(QByteArrayView frame)
{
    // What came before a real pause, in the gate's lead-in, is not part of this phrase.
    if (!first_ || quiet_ * frameMilliseconds >= phrasePauseMilliseconds) {
        // A pause gets here when it and the sound after it arrive in one call. One that closes a
        // call is handled by `awaitEnd`.
        first_ = processed_;
        voiced_ = 0;
        energy_ = 0;
    }
    quiet_ = 0;
    ++voiced_;
    ++continuous_;
    energy_ += sumOfSquares(frame);

    const double power = static_cast<double>(energy_) / static_cast<double>(voiced_ * frameSamples);
    // Loudness is the mean over the phrase so far, and counts only from the eighth voiced frame,
    // so a sharp onset alone does not interrupt.
    const bool loud = baseline_ && voiced_ >= minLoudnessFrames && power > policy_.maxRatio * *baseline_;
    // With 10 ms frames and the defaults, the 71st voiced frame interrupts, or already the 45th
    // without a break of three quiet frames.
    return !loud && voiced_ * frameMilliseconds <= policy_.durationMilliseconds &&
           continuous_ * frameMilliseconds < policy_.decisionMilliseconds;
}

ShortPhrase::Verdict ShortPhrase::awaitEnd(QByteArrayView heard, double now)
{
    if (!first_ || quiet_ * frameMilliseconds < std::min(policy_.gapMilliseconds, phrasePauseMilliseconds)) {
        // Counted from the onset: 700 ms allows 1.06 s, while 1200 ms would give 1.56 s and is
        // capped at 1.5 s.
        const double patience = std::min(policy_.durationMilliseconds / 1000.0 + leadInSeconds, maxPhraseSeconds);
        return now - began_ >= patience ? Verdict::interruption : Verdict::wait;
    }
    // The closing silence and whatever preceded the phrase are cut off, so that the pitches
    // compared are the phrase's own.
    if (policy_.assist && risesInPitch(heard.first(processed_ - quiet_ * frameBytes).sliced(*first_), policy_.rise))
        return Verdict::interruption;
    deadline_ = now + answerSeconds;
    return Verdict::classify;
}

ShortPhrase::Verdict ShortPhrase::awaitAnswer(QByteArrayView heard) const
{
    if (!ignore_)
        return Verdict::wait;
    // The tail shorter than a frame is tested too, so that sound just starting is not missed.
    if (!*ignore_ || audible(heard.sliced(processed_)))
        return Verdict::interruption;
    // The phrase ended after at most 140 ms of quiet; an acknowledgment needs the full gap, by
    // default 300 ms.
    return quiet_ * frameMilliseconds < policy_.gapMilliseconds ? Verdict::wait : Verdict::acknowledgment;
}

std::optional<QByteArray> ShortPhrase::clip(QByteArrayView heard, double now)
{
    // A refusal leaves `sent_` false, so no answer can count and the deadline turns the phrase
    // into an interruption.
    if (sent_ || !deadline_ || now >= *deadline_ || processed_ > maxClipBytes)
        return std::nullopt;
    sent_ = true;
    return wave(heard.first(processed_));
}

void ShortPhrase::answer(bool ignore)
{
    if (sent_ && !ignore_)
        ignore_ = ignore;
}

bool risesInPitch(QByteArrayView pcm, double ratio)
{
    constexpr qsizetype minBytes = 12 * frameBytes;
    constexpr std::size_t minPitches = 5;
    if (pcm.size() < minBytes)
        return false;

    const qsizetype span = pcm.size() - pitchWindowBytes;
    // The shortest input, 12 frames, gives five windows two frames apart, just enough for
    // `minPitches`. Longer input spreads its windows wider to bound the work.
    const qsizetype hop = std::max<qsizetype>(2, span / (14 * frameBytes)) * frameBytes;
    std::vector<double> pitches;
    for (qsizetype offset = 0; offset <= span; offset += hop) {
        if (const auto pitch = pitchOf(pcm.sliced(offset, pitchWindowBytes)))
            pitches.push_back(*pitch);
    }
    // With only five pitches, the first and last three share the middle one.
    return pitches.size() >= minPitches &&
           medianOfThree(&pitches[pitches.size() - 3]) >= ratio * medianOfThree(&pitches[0]);
}

bool afterSpeechPause(QByteArrayView reference48kStereo, double position)
{
    constexpr qsizetype rate = 48'000;
    constexpr qsizetype stereoFrameBytes = 2 * sizeof(float);
    constexpr qsizetype windowFrames = rate / 100;
    constexpr qsizetype minPlayedFrames = 30 * windowFrames;
    constexpr qsizetype lookBackFrames = 130 * windowFrames;
    constexpr int minSilentWindows = 20;
    constexpr float maxSilentEnergy = 0.0029999998F;

    const qsizetype played =
        std::min(reference48kStereo.size() / stereoFrameBytes, static_cast<qsizetype>(position * rate));
    if (played < minPlayedFrames)
        return false;

    int silentWindows = 0;
    // Goes back from the current position in 10 ms windows, for at most 1.3 s.
    for (qsizetype start = played - windowFrames; start >= std::max<qsizetype>(0, played - lookBackFrames);
         start -= windowFrames) {
        const auto window =
            samplesOf<float>(reference48kStereo.sliced(start * stereoFrameBytes, windowFrames * stereoFrameBytes));
        // The sum covers 120 samples, so the limit corresponds to a root mean square of about
        // 0.005.
        float energy = 0;
        // The left channel of every fourth frame is enough to tell.
        for (std::size_t index = 0; index < window.size(); index += 8)
            energy += window[index] * window[index];
        // The nearest sound decides: the silence after it must have lasted at least 0.2 s.
        if (energy > maxSilentEnergy)
            return silentWindows >= minSilentWindows;
        ++silentWindows;
    }
    // Silence throughout the look-back is no pause after speech.
    return false;
}

} // namespace sollerin
