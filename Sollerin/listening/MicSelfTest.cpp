/*
 * Feeds synthetic frames to the turn tracker and compares the results with exact frame counts and
 * WAV sizes; two small checks cover the sample conversion and the route rule. Frames are 320 bytes
 * or 10 milliseconds long, so the expected numbers follow from the limits in the tracker and
 * change with them. Where a check feeds a turn through `&&`, the order of the operands is the
 * order of the audio.
 */
#include "Sollerin/listening/LiveMicrophone.h"
#include "Sollerin/listening/MicCapture.h"
#include "Sollerin/listening/MicRoute.h"
#include "Sollerin/listening/SpeechPcm.h"
#include "platform/audio/Pcm.h"

#include <cmath>
#include <numbers>

namespace sollerin {

using namespace speech_pcm;

namespace {

constexpr qsizetype fullWavBytes = waveHeaderBytes + MicTurn::maxBytes;

template <typename SampleAt>
QByteArray frameOf(SampleAt sampleAt)
{
    std::array<std::int16_t, frameSamples> samples;
    for (int index = 0; index < frameSamples; ++index)
        samples[index] = static_cast<std::int16_t>(std::lround(sampleAt(index)));
    return sampleBytes(samples);
}

double kilohertzSine(int index)
{
    // One period takes 16 samples, which is 1,000 Hz at 16 kHz.
    return std::sin(index * std::numbers::pi / 8);
}

const QByteArray silence(frameBytes, '\0');
const QByteArray tone = frameOf([](int index) { return kilohertzSine(index) * 3200; });
// A constant level of 128 counts as soft sound but stays below the 180 that strong sound needs.
const QByteArray hum = frameOf([](int) { return 128.0; });

// Uniform noise some decibels below a loud tone, the same on every run.
class Noise {
public:
    explicit Noise(double decibels)
        : rms_(toneAmplitude / std::numbers::sqrt2 * std::pow(10, -decibels / 20))
    {
    }

    QByteArray frame(bool withTone)
    {
        return frameOf([&](int index) {
            state_ = state_ * 1'664'525 + 1'013'904'223;
            const double noise = rms_ * (2.0 * state_ / 4'294'967'295.0 - 1) * std::numbers::sqrt3;
            return noise + (withTone ? kilohertzSine(index) * toneAmplitude : 0);
        });
    }

private:
    static constexpr double toneAmplitude = 7000;
    double rms_;
    std::uint32_t state_ = 7;
};

// Whether the turn stays open through all of these frames.
bool staysOpen(MicTurn& turn, const QByteArray& frame, int count)
{
    for (int fed = 0; fed < count; ++fed) {
        if (turn.append(frame))
            return false;
    }
    return true;
}

// Whether the turn ends with the last of these frames and no sooner.
bool endsWith(MicTurn& turn, const QByteArray& frame, int count)
{
    return staysOpen(turn, frame, count - 1) && turn.append(frame);
}

qsizetype wavSize(const MicTurn& turn)
{
    return turn.wav().value_or(QByteArray()).size();
}

bool recordedSamplesReachTheTracker()
{
    std::array<float, frameSamples> recorded;
    for (int index = 0; index < frameSamples; ++index)
        recorded[index] = sampleAt(tone, index) / 32'767.0F;
    return MicCapture::pcmOf(recorded) == tone;
}

bool routeRuleHolds()
{
    return MicRoute::allowed(AudioTransport::builtIn, "Mac microphone") &&
           !MicRoute::allowed(AudioTransport::usb, "BlackHole 2ch");
}

bool waitsForTheSpeaker()
{
    return std::ranges::all_of(std::array{1'980, 2'000, 12'007}, [](int leadingFrames) {
        MicTurn turn({.rollingIdle = true});
        // 240 frames of 320 bytes make 76,800: the rolling pre-roll of 200 frames with its slack
        // of 40.
        if (!staysOpen(turn, silence, leadingFrames) || turn.wav() || turn.bufferedBytes() > 76'800)
            return false;
        // 120 voiced frames call for 62 quiet ones. The WAV keeps 16 frames of lead-in, the 120
        // and 20 of the pause: 156 * 320 + 44 = 49,964 bytes.
        if (!staysOpen(turn, tone, 120) || !endsWith(turn, silence, 62) || wavSize(turn) != 49'964)
            return false;
        return turn.wav()->right(44'800).startsWith(tone) && turn.wav()->endsWith(silence.repeated(20));
    });
}

bool stopsAtTwentySeconds()
{
    MicTurn spoken({.rollingIdle = true});
    MicTurn silent;
    return endsWith(spoken, tone, 2'000) && wavSize(spoken) == fullWavBytes && endsWith(silent, silence, 2'000) &&
           !silent.wav();
}

bool writesAShortQuestion()
{
    MicTurn turn;
    if (turn.append(tone) || turn.append(silence) || turn.wav() || !staysOpen(turn, tone, 30) ||
        wavSize(turn) != 10'284)
        return false;
    const QByteArray wav = *turn.wav();
    const bool header = wav.startsWith("RIFF" + QByteArray::fromHex("24280000") + "WAVE") &&
                        wav.mid(20, 16) == QByteArray::fromHex("0100 0100 803e0000 007d0000 0200 1000");
    // With 31 voiced frames the pause must reach 100 quiet ones. The last arrives in two pieces,
    // and only the second completes the frame.
    return header && wav.endsWith(tone) && staysOpen(turn, silence, 99) && !turn.append(silence.first(80)) &&
           turn.append(silence.last(240)) && wavSize(turn) == 16'684;
}

bool knowsAQuietLine()
{
    MicTurn turn;
    const auto quietAfter = [&](const QByteArray& frame, int count) {
        return staysOpen(turn, frame, count) && turn.quietForProfileChange();
    };
    // An empty turn is not quiet yet. After the 30 tone frames a voice has been heard, which no
    // later silence undoes.
    return !turn.quietForProfileChange() && quietAfter(silence, 30) && !quietAfter(tone, 1) && !quietAfter(tone, 30) &&
           !quietAfter(silence, 45);
}

bool previewsInPauses()
{
    MicTurn turn;
    const auto previewAfter = [&](int toneFrames, int silentFrames) {
        const bool open = staysOpen(turn, tone, toneFrames) && staysOpen(turn, silence, silentFrames);
        return open ? turn.prepareWav() : std::nullopt;
    };
    // 35 voiced frames are too few for a preview, and 19 quiet ones are one too short.
    if (previewAfter(35, 85) || previewAfter(80, 19))
        return false;
    const auto first = previewAfter(0, 1);
    if (!first || turn.prepareWav() || !staysOpen(turn, silence, 35))
        return false;
    const auto second = previewAfter(45, 23);
    // 23 and 39 quiet frames add up to the 62 that end the turn, and cutting it after 20 of them
    // gives the same WAV.
    return second && second != first && endsWith(turn, silence, 39) && turn.wav() == second &&
           turn.endpointMilliseconds() == 620;
}

bool hearsASoftVoiceOnly()
{
    const auto heard = [](const QByteArray& background, std::initializer_list<int> tonePositions) {
        MicTurn turn;
        for (int position = 0; position < 20; ++position)
            turn.append(std::ranges::count(tonePositions, position) > 0 ? tone : background);
        return turn.wav().has_value();
    };
    // By position 11 the hum has brought 12 soft frames with two strong ones among them, which
    // makes a voice; without a strong frame, or with a single one, there is none.
    return heard(hum, {4, 9, 13}) && !heard(hum, {}) && !heard(silence, {9});
}

bool hearsThroughNoise()
{
    return std::ranges::all_of(std::array{30, 20, 10}, [](int decibels) {
        MicTurn turn;
        Noise noise(decibels);
        bool ended = false;
        const auto feed = [&](int count, bool withTone) {
            for (int fed = 0; fed < count; ++fed)
                ended = turn.append(noise.frame(withTone)) || ended;
        };
        feed(60, false);
        if (turn.wav())
            return false;
        // Each pause stays below the limit for the speech so far: 85 of 100 frames after 35 voiced
        // ones, then 55 and 61 of 62.
        for (const auto& [voiced, pause] : {std::pair{35, 85}, {70, 55}, {45, 61}}) {
            feed(voiced, true);
            feed(pause, false);
        }
        // 60 + 35 + 85 + 70 + 55 + 45 + 20 frames make 370, which is 118,400 bytes plus the
        // header.
        return !ended && turn.append(noise.frame(false)) && wavSize(turn) == 118'444;
    });
}

bool cutsAChunkAtTheLimit()
{
    MicTurn spoken;
    MicTurn silent;
    // Only one frame of the last chunk fits; the other is left out of the WAV.
    return staysOpen(spoken, tone, 1'999) && staysOpen(silent, silence, 1'999) && spoken.append(tone.repeated(2)) &&
           wavSize(spoken) == fullWavBytes && silent.append(silence) && !silent.wav();
}

} // namespace

bool LiveMicrophone::selfTest()
{
    return recordedSamplesReachTheTracker() && routeRuleHolds() && waitsForTheSpeaker() && stopsAtTwentySeconds() &&
           writesAShortQuestion() && knowsAQuietLine() && previewsInPauses() && hearsASoftVoiceOnly() &&
           hearsThroughNoise() && cutsAChunkAtTheLimit();
}

} // namespace sollerin
