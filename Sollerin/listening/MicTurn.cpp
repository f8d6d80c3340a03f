/*
 * Cuts incoming audio into 10-millisecond frames and tells voice from pause and room noise.
 * `append` drives it: `analyseFrame` first adapts the room level, then compares the frame with it
 * and updates the counters, and the counters decide when the turn ends. `processed_` marks how far
 * the buffer has been analysed, so whatever removes bytes from the front has to move it too.
 */
#include "Sollerin/listening/MicTurn.h"

#include "Sollerin/listening/SpeechPcm.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sollerin {

using namespace speech_pcm;

namespace {

constexpr double minStrongRMS = 180;
constexpr double minSoftRMS = 110;
constexpr double fullMeterRMS = 2600;
constexpr double maxOpeningRoomRMS = 1100;
constexpr int maxVoiceZeroCrossings = 50;
// The histories cover the last 20 frames, or 200 milliseconds.
constexpr std::uint32_t historyMask = (1U << 20) - 1;
constexpr int onsetFrames = 8;
constexpr int leadInFrames = 16;
constexpr int keptQuietFrames = 20;
constexpr int preRollFrames = 200;
constexpr int compactPreRollFrames = 36;
constexpr int preRollSlackFrames = 40;
constexpr int settledQuietFrames = 25;
constexpr int minPreviewVoicedFrames = 65;
constexpr qsizetype maxPreviewBytes = 12 * bytesPerSecond;
constexpr int maxPreviews = 2;

double rootMeanSquare(QByteArrayView pcm)
{
    return std::sqrt(static_cast<double>(sumOfSquares(pcm)) / static_cast<double>(pcm.size() / 2));
}

int zeroCrossings(QByteArrayView frame)
{
    int crossings = 0;
    bool wasNegative = false;
    for (qsizetype index = 0; index < frameSamples; ++index) {
        const bool negative = sampleAt(frame, index) < 0;
        crossings += negative != wasNegative;
        wasNegative = negative;
    }
    return crossings;
}

} // namespace

MicTurn::MicTurn(MicTurnOptions options)
    : rollingIdle_(options.rollingIdle)
    , compactIdle_(options.compactIdle)
    , roomRMS_(options.roomRMS)
{
}

bool MicTurn::append(QByteArrayView chunk)
{
    const qsizetype taken = std::min(chunk.size(), maxBytes - pcm_.size());
    pcm_.append(chunk.first(taken));

    while (pcm_.size() - processed_ >= frameBytes) {
        analyseFrame();
        if (heard_ && quiet_ >= requiredQuietFrames()) {
            endpointMilliseconds_ = quiet_ * frameMilliseconds;
            // Both parts come after the deciding frame: bytes buffered but not analysed, and bytes
            // that the limit kept out. They must be counted before the buffer is cut.
            tailBytes_ = (pcm_.size() - processed_) + (chunk.size() - taken);
            // A pause of 62 frames loses its last 42. `processed_` then lies beyond the buffer, so
            // the turn can take no more audio.
            pcm_.truncate(processed_ - (quiet_ - keptQuietFrames) * frameBytes);
            return true;
        }
    }
    if (rollingIdle_ && !heard_)
        rollPreRoll();
    return pcm_.size() == maxBytes;
}

void MicTurn::analyseFrame()
{
    const auto frame = QByteArrayView(pcm_).sliced(processed_, frameBytes);
    processed_ += frameBytes;

    const double rms = rootMeanSquare(frame);
    // The meter jumps up at once and falls by at most a tenth per frame.
    level_ = std::max(0.9 * level_, std::min(rms / fullMeterRMS, 1.0));
    // The room comes first, so that steady sound in the opening frame raises the threshold it is
    // then measured against.
    updateRoom(rms, zeroCrossings(frame));

    const bool heardBefore = heard_;
    trackVoice(rms >= std::max(1.8 * roomRMS_, minStrongRMS), rms >= softLevel());
    if (rollingIdle_ && heard_ && !heardBefore)
        trimLeadingSilence();
}

void MicTurn::updateRoom(double rms, int zeroCrossings)
{
    // Sound that was there from the start, or that hisses, is the room and not somebody speaking.
    const bool fromTheStart = processed_ == frameBytes && !compactIdle_ && rms < maxOpeningRoomRMS;
    const bool hiss = zeroCrossings > maxVoiceZeroCrossings;
    // Only this branch can jump. Otherwise, with a room level of 200, a frame at 300 lifts it to
    // 203, one at 100 lowers it to 175, and one at 330 leaves it alone.
    if (!heard_ && loud_ == 0 && rms >= minStrongRMS && (fromTheStart || hiss))
        roomRMS_ = rms;
    else if (rms < roomRMS_)
        roomRMS_ += 0.25 * (rms - roomRMS_);
    else if (rms < std::max(1.6 * roomRMS_, minStrongRMS))
        roomRMS_ += 0.03 * (rms - roomRMS_);
}

void MicTurn::trackVoice(bool strong, bool soft)
{
    strongHistory_ = (strongHistory_ << 1 | strong) & historyMask;
    softHistory_ = (softHistory_ << 1 | soft) & historyMask;

    if (strong) {
        ++loud_;
        ++voicedFrames_;
        heard_ = heard_ || loud_ >= onsetFrames;
        // A single strong frame is a click, and does not restart the pause.
        if (loud_ >= 2)
            quiet_ = 0;
    } else {
        loud_ = 0;
        ++quiet_;
    }

    // Speech too soft for a run of strong frames still counts once two strong and 12 soft ones lie
    // within the last 20.
    const bool softVoice = soft && std::popcount(strongHistory_) >= 2 && std::popcount(softHistory_) >= 12;
    if (softVoice) {
        heard_ = true;
        quiet_ = 0;
    }
}

void MicTurn::trimLeadingSilence()
{
    const auto firstSound = std::find_if(pcm_.cbegin(), pcm_.cend(), [](char byte) { return byte != 0; });
    // Whole frames are removed, so `processed_` stays on a frame boundary. Sound first found in
    // frame 200 leaves the buffer starting at frame 184.
    const qsizetype start = ((firstSound - pcm_.cbegin()) / frameBytes - leadInFrames) * frameBytes;
    if (firstSound == pcm_.cend() || start <= 0)
        return;
    pcm_.remove(0, start);
    processed_ -= start;
}

void MicTurn::rollPreRoll()
{
    const int keep = compactIdle_ ? compactPreRollFrames : preRollFrames;
    // The slack saves moving the buffer on every frame: it grows to 240 frames and is then cut
    // back to 200.
    if (processed_ < (keep + preRollSlackFrames) * frameBytes)
        return;
    pcm_.remove(0, processed_ - keep * frameBytes);
    processed_ = keep * frameBytes;
    // The counters must not refer to audio that is gone, so they shrink with it.
    voicedFrames_ = std::popcount(strongHistory_);
    quiet_ = std::min(keep, quiet_);
}

// The less has been said, the likelier a pause is only the gap after the host's name.
int MicTurn::requiredQuietFrames() const
{
    // 30 voiced frames call for a full second of quiet, 60 for 800 milliseconds.
    if (voicedFrames_ < 45)
        return 100;
    return voicedFrames_ < 75 ? 80 : 62;
}

double MicTurn::softLevel() const
{
    return std::max(1.3 * roomRMS_, minSoftRMS);
}

bool MicTurn::recentlySilent() const
{
    return !heard_ && strongHistory_ == 0 && softHistory_ == 0 && loud_ == 0;
}

std::optional<QByteArray> MicTurn::wav() const
{
    if (!heard_ || pcm_.size() % 2 != 0)
        return std::nullopt;
    return wave(pcm_);
}

std::optional<QByteArray> MicTurn::prepareWav()
{
    const qsizetype speechEnd = processed_ - quiet_ * frameBytes;
    const bool pausing = heard_ && !endpointMilliseconds_ && quiet_ >= keptQuietFrames;
    const bool worthIt = voicedFrames_ >= minPreviewVoicedFrames && processed_ <= maxPreviewBytes;
    // A `preparedThrough_` at or beyond the end of the speech means that the last preview already
    // holds all of it.
    if (!pausing || !worthIt || preparations_ >= maxPreviews || preparedThrough_ >= speechEnd)
        return std::nullopt;

    preparedThrough_ = processed_;
    ++preparations_;
    return wave(QByteArrayView(pcm_).first(speechEnd + keptQuietFrames * frameBytes));
}

bool MicTurn::quietForProfileChange() const
{
    return hasSamples() && recentlySilent() && quiet_ >= settledQuietFrames;
}

bool MicTurn::quietForReply() const
{
    if (!recentlySilent())
        return false;
    // This also keeps an empty remainder from reaching the division by its length.
    if (processed_ >= pcm_.size())
        return true;
    const auto remainder = QByteArrayView(pcm_).sliced(processed_);
    return remainder.size() % 2 == 0 && rootMeanSquare(remainder) < softLevel();
}

} // namespace sollerin
