/*
 * Gathers audio, judges it frame by frame and ends the utterance after 360 ms of quiet.
 */
#include "Sollerin/listening/SpokenCommand.h"

#include "Sollerin/listening/SpeechPcm.h"

namespace sollerin {

using namespace speech_pcm;

namespace {

constexpr qsizetype maxBytes = 4 * bytesPerSecond;
constexpr int endingQuietFrames = 36;
constexpr int keptQuietFrames = 14;
constexpr int minVoiceFrames = 12;

} // namespace

SpokenCommand::Progress SpokenCommand::append(QByteArrayView pcm)
{
    // An overlong utterance loses its audio but keeps its counts, so its end is still reported,
    // without a clip.
    if (pcm_.size() + pcm.size() > maxBytes) {
        speech_pcm::wipe(pcm_);
        processed_ = 0;
        overflow_ = true;
    }
    pcm_.append(pcm);
    for (; processed_ + frameBytes <= pcm_.size(); processed_ += frameBytes) {
        const bool voiced = audible(QByteArrayView(pcm_).sliced(processed_, frameBytes));
        voice_ += voiced;
        quiet_ = voiced ? 0 : quiet_ + 1;
    }
    if (quiet_ < endingQuietFrames)
        return {};

    Progress progress{.ended = true};
    // Keeps 14 frames of the closing quiet. With 100 frames processed and 36 quiet, the clip takes
    // the first 78.
    if (!overflow_ && voice_ >= minVoiceFrames)
        progress.clip = wave(QByteArrayView(pcm_).first(processed_ - (quiet_ - keptQuietFrames) * frameBytes));
    wipe();
    return progress;
}

void SpokenCommand::wipe()
{
    speech_pcm::wipe(pcm_);
    processed_ = 0;
    voice_ = 0;
    quiet_ = 0;
    overflow_ = false;
}

} // namespace sollerin
