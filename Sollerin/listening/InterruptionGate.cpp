/*
 * Listens to the microphone while a spoken reply plays and returns the recent audio once a person
 * seems to talk. begin() reduces the reply to a mono 4 kHz reference; push() then fills a ring
 * with 16 kHz samples, and analyze() judges each 20 ms by level, voice shape and likeness to the
 * reference. The count written_ aligns both signals, so samples must arrive without gaps from
 * about the start of playback. A hand-over, bad input or an overrun wipes the state until the next
 * begin(). begin(), push() and clear() hold the lock for the rest.
 */
#include "Sollerin/listening/InterruptionGate.h"

#include "Sollerin/listening/SpeechPcm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace sollerin {
namespace {

constexpr double initialNoise = 45;
constexpr int analysisSamples = 320;
constexpr int decimation = 4;
constexpr int halfWindow = analysisSamples / decimation;
constexpr int stereoFramesPerValue = 12;
constexpr qsizetype stereoFrameBytes = 2 * sizeof(float);
constexpr qsizetype referenceValueBytes = stereoFramesPerValue * stereoFrameBytes;
constexpr qsizetype maxReferenceBytes = 42 * 48'000 * stereoFrameBytes;

// In values of the 4 kHz reference. The echo may come back up to 2 s late, or lead by half a second.
constexpr std::int64_t overrunValues = 8'000;
// Both limits run from the window's end to a start in the reference: 8,160 is 2 s plus the
// window's 160 values, and 1,840 is half a second less those 160.
constexpr std::int64_t lagsBehind = 8'160;
constexpr std::int64_t lagsAhead = 1'840;

// 444 Hz down to 75 Hz.
constexpr int shortestPitchLag = 9;
constexpr int longestPitchLag = 53;

struct Sensitivity {
    double minLevel;
    std::uint16_t historyMask;
    int voicedFrames;
};

constexpr Sensitivity sensitivity(InterruptionGate::Mode mode)
{
    // Command mode needs 5 voiced frames among the last 9, thus 100 ms of voice within 180 ms;
    // otherwise 4 among 7 will do.
    return mode == InterruptionGate::Mode::command ? Sensitivity{190, 0x1FF, 5} : Sensitivity{155, 0x7F, 4};
}

constexpr double square(double value)
{
    return value * value;
}

// explicit_bzero is not optimized away, even just before the memory is freed. It covers size() and
// not spare capacity, so a vector must be wiped before clear().
template <typename Buffer>
void zero(Buffer& buffer)
{
    if (!buffer.empty())
        explicit_bzero(buffer.data(), buffer.size() * sizeof buffer[0]);
}

// Lags are summed a block at a time, which the compiler turns into vector instructions without reordering any sum.
[[gnu::target_clones("avx2", "default")]] void correlate(const float* signal, const float* filter, int taps,
                                                         float* scores, std::int64_t lags)
{
    constexpr int block = 32;
    std::int64_t lag = 0;
    for (; lag + block <= lags; lag += block) {
        float sums[block] = {};
        for (int tap = 0; tap < taps; ++tap) {
#pragma GCC unroll 32
            for (int offset = 0; offset < block; ++offset)
                sums[offset] += signal[lag + tap + offset] * filter[tap];
        }
        std::copy_n(sums, block, scores + lag);
    }
    for (; lag < lags; ++lag) {
        scores[lag] = 0;
        for (int tap = 0; tap < taps; ++tap)
            scores[lag] += signal[lag + tap] * filter[tap];
    }
}

} // namespace

InterruptionGate::InterruptionGate(Mode mode)
    : mode_(mode)
    , noise_(initialNoise)
{
}

InterruptionGate::~InterruptionGate()
{
    reset();
}

bool InterruptionGate::begin(QByteArrayView reference48kStereo)
{
    const std::scoped_lock held(lock_);
    reset();
    const qsizetype bytes = reference48kStereo.size();
    if (mode_ == Mode::off || bytes % stereoFrameBytes != 0 || bytes < referenceValueBytes || bytes > maxReferenceBytes)
        return false;

    // Reserving the exact count keeps push_back() from reallocating, which would leave unwiped
    // copies of the reply behind.
    reference_.reserve(static_cast<std::size_t>(bytes / referenceValueBytes));
    for (qsizetype offset = 0; offset + referenceValueBytes <= bytes; offset += referenceValueBytes) {
        float stereo[stereoFramesPerValue][2];
        std::memcpy(stereo, reference48kStereo.data() + offset, sizeof stereo);
        float sum = 0;
        for (const auto& [left, right] : stereo) {
            const float value = (left + right) * 16384;
            if (!std::isfinite(value) || std::abs(value) > 32768) {
                reset();
                return false;
            }
            sum += value;
        }
        reference_.push_back(sum / stereoFramesPerValue);
    }
    return true;
}

std::optional<QByteArray> InterruptionGate::push(QByteArrayView pcm)
{
    const std::scoped_lock held(lock_);
    // Ends the whole session and not just this push; a skipped piece would shift written_ against
    // the reference.
    if (pcm.size() % 2 != 0 || pcm.size() > maxPushBytes) {
        reset();
        return std::nullopt;
    }
    return reference_.empty() ? std::nullopt : consume(pcm);
}

void InterruptionGate::clear()
{
    const std::scoped_lock held(lock_);
    reset();
}

void InterruptionGate::reset()
{
    zero(recent_);
    zero(window_);
    zero(reference_);
    zero(scores_);
    reference_.clear();
    written_ = 0;
    voiced_ = 0;
    noise_ = initialNoise;
}

std::optional<QByteArray> InterruptionGate::consume(QByteArrayView pcm)
{
    for (qsizetype index = 0; index < pcm.size() / 2; ++index) {
        // Listening ends 2 s after the reply: for one of 10 s, or 40,000 values, at sample
        // 192,000, which is 12 s.
        if (written_ >= decimation * (std::ssize(reference_) + overrunValues)) {
            reset();
            return std::nullopt;
        }
        recent_[written_++ % recentSamples] = speech_pcm::sampleAt(pcm, index);
        if (written_ % analysisSamples == 0 && analyze()) {
            // handOver() must run before reset(), which wipes the ring. The rest of this push goes
            // along, as later pushes return nothing until begin().
            QByteArray speech = handOver(pcm.sliced(2 * (index + 1)));
            reset();
            return speech;
        }
    }
    return std::nullopt;
}

QByteArray InterruptionGate::handOver(QByteArrayView rest) const
{
    QByteArray speech;
    speech.reserve(sizeof recent_ + rest.size());
    // Starts at zero while the ring is not yet full, so unwritten slots are left out.
    for (auto position = std::max<std::int64_t>(0, written_ - std::ssize(recent_)); position < written_; ++position) {
        const std::int16_t sample = recent_[position % recentSamples];
        speech.append(static_cast<char>(sample)).append(static_cast<char>(sample >> 8));
    }
    return speech.append(rest);
}

bool InterruptionGate::analyze()
{
    const Sensitivity rule = sensitivity(mode_);
    // The frame is read as one contiguous run, so recentSamples must be a multiple of
    // analysisSamples.
    std::int16_t* const frame = &recent_[(written_ - analysisSamples) % recentSamples];
    const FrameLevel measured = decimate(frame);
    const double level = std::sqrt(measured.variance);
    const double threshold = std::max(rule.minLevel, 2.1 * noise_);
    const bool click = measured.peak >= 6.5 * level;

    bool voiced = level >= threshold && !click && soundsLikeVoice(measured);
    // The costly comparison comes last. window_ keeps the echo's values, as the next comparison
    // spans this frame too.
    if (voiced && isEcho()) {
        // The host's own words must not reach a later hand-over.
        std::fill_n(frame, analysisSamples, 0);
        voiced = false;
    }
    // Frames at or above the threshold are left out, so loud speech does not raise the noise
    // level. From 45, a frame at 25 pulls it down to 40, while one at 85 lifts it just to 46.2.
    if (level < threshold)
        noise_ += (level - noise_) * (level < noise_ ? 0.25 : 0.03);

    voiced_ = (voiced_ << 1 | voiced) & rule.historyMask;
    // The newest frame is bit 0, and the last two must both be voiced. Outside command mode
    // 0b0011011 passes with four voiced frames, while 0b0011110 has four as well but fails.
    return (voiced_ & 0b11) == 0b11 && std::popcount(voiced_) >= rule.voicedFrames;
}

InterruptionGate::FrameLevel InterruptionGate::decimate(const std::int16_t* frame)
{
    std::copy(window_.begin() + halfWindow, window_.end(), window_.begin());
    double sum = 0;
    double squares = 0;
    double peak = 0;
    for (int index = 0; index < halfWindow; ++index) {
        int group = 0;
        for (int offset = 0; offset < decimation; ++offset) {
            const int sample = frame[decimation * index + offset];
            group += sample;
            squares += square(sample);
            peak = std::max<double>(peak, std::abs(sample));
        }
        sum += group;
        window_[halfWindow + index] = static_cast<float>(group) * 0.25F;
    }
    const double mean = sum / analysisSamples;
    return {mean, std::max(0.0, squares / analysisSamples - square(mean)), peak};
}

bool InterruptionGate::soundsLikeVoice(const FrameLevel& frame) const
{
    // Negative indexes reach into the previous frame.
    const auto at = [&](int index) { return window_[halfWindow + index] - frame.mean; };

    double energy = square(at(0));
    double slopeEnergy = 0;
    for (int index = 1; index < halfWindow; ++index) {
        energy += square(at(index));
        slopeEnergy += square(at(index) - at(index - 1));
    }
    // The first test drops sound that averaging by four mostly removes, such as hiss; the second
    // drops slow hum, with a tone near 85 Hz at the limit.
    const bool inVoiceBand = frame.variance * halfWindow * 0.44 < energy && 0.018 * energy < slopeEnergy;
    if (!inVoiceBand)
        return false;

    // A pure tone predicts the sum of each value's neighbours with a single coefficient.
    double predicted = 0;
    double neighbourEnergy = 0;
    for (int index = 1; index < halfWindow - 1; ++index) {
        const double neighbours = at(index - 1) + at(index + 1);
        predicted += at(index) * neighbours;
        neighbourEnergy += square(neighbours);
    }
    const double innerEnergy = energy - square(at(0)) - square(at(halfWindow - 1));
    // The subtraction gives what the best single coefficient leaves unexplained; next to nothing
    // means a tone.
    if (innerEnergy <= 0 || 0.0015 * energy >= neighbourEnergy - square(predicted) / innerEnergy)
        return false;

    for (int lag = shortestPitchLag; lag <= longestPitchLag; ++lag) {
        double correlation = 0;
        double laggedEnergy = 0;
        for (int index = 0; index < halfWindow; ++index) {
            correlation += at(index - lag) * at(index);
            laggedEnergy += square(at(index - lag));
        }
        // The squared limit stands for a correlation above about 0.57; squaring loses the sign, so
        // that is tested apart.
        if (correlation > 0 && square(correlation) > 0.33 * energy * laggedEnergy)
            return true;
    }
    return false;
}

bool InterruptionGate::isEcho()
{
    constexpr int taps = windowSamples;
    const std::int64_t position = written_ / decimation;
    const std::int64_t first = std::max<std::int64_t>(0, position - lagsBehind);
    // Keeps each start inside the reference with a full window after it. At position 20,000 of a
    // long reply the starts run from 11,840 to 21,840, which is 10,001 lags, and scores_ must hold
    // that many.
    const std::int64_t lags = std::min(position + lagsAhead, std::ssize(reference_) - taps) - first + 1;

    double windowEnergy = 0;
    for (const float value : window_)
        windowEnergy += square(value);
    if (lags <= 0 || windowEnergy <= 0)
        return false;

    const float* const reply = reference_.data() + first;
    correlate(reply, window_.data(), taps, scores_.data(), lags);

    double replyEnergy = 0;
    for (int tap = 0; tap < taps; ++tap)
        replyEnergy += square(reply[tap]);
    for (std::int64_t lag = 0; lag < lags; ++lag) {
        if (lag > 0)
            replyEnergy += square(reply[lag - 1 + taps]) - square(reply[lag - 1]);
        // The limit stands for a correlation of about 0.83. Loudness cancels out, so a faint echo
        // matches as well as a loud one, and so does an inverted one.
        if (replyEnergy > 0 && square(scores_[lag]) >= 0.69 * windowEnergy * replyEnergy)
            return true;
    }
    return false;
}

} // namespace sollerin
