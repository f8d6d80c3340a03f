#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace sollerin {

struct MicTurnOptions {
    // Until a voice is heard, keep only a rolling pre-roll and trim leading digital silence.
    bool rollingIdle = false;
    // A short pre-roll, for a turn that follows another one directly.
    bool compactIdle = false;
    // The background level that an earlier turn has already learnt.
    double roomRMS = 0;
};

// Finds the voice and the end of one spoken turn in 16 kHz mono 16-bit PCM, against an adaptive room level.
// A plain value without threads or clocks.
class MicTurn {
public:
    static constexpr qsizetype maxBytes = 640'000;

    explicit MicTurn(MicTurnOptions options = {});

    // True once the turn is complete: the speaker has finished, or the buffer is full.
    bool append(QByteArrayView chunk);

    // The whole turn; a turn without a voice never yields audio.
    std::optional<QByteArray> wav() const;

    // The question so far, while the speaker pauses. One taken in the final pause equals the finished turn's WAV.
    std::optional<QByteArray> prepareWav();

    // No voice in this turn, and the line has been quiet for a quarter of a second.
    bool quietForProfileChange() const;

    // The line is quiet right now, down to the samples that do not fill a frame yet.
    bool quietForReply() const;

    const QByteArray& pcm() const { return pcm_; }
    qsizetype bufferedBytes() const { return pcm_.size(); }
    bool hasSamples() const { return !pcm_.isEmpty(); }
    bool heard() const { return heard_; }
    double roomRMS() const { return roomRMS_; }
    double level() const { return level_; }

    // The quiet time that ended the turn; absent when it has not ended or only filled up.
    std::optional<int> endpointMilliseconds() const { return endpointMilliseconds_; }

    // How much of the chunk that ended the turn came after the deciding frame.
    qsizetype tailBytes() const { return tailBytes_; }

private:
    void analyseFrame();
    void updateRoom(double rms, int zeroCrossings);
    void trackVoice(bool strong, bool soft);
    void trimLeadingSilence();
    void rollPreRoll();
    int requiredQuietFrames() const;
    double softLevel() const;
    bool recentlySilent() const;

    bool rollingIdle_;
    bool compactIdle_;
    QByteArray pcm_;
    qsizetype processed_ = 0;
    int loud_ = 0;
    int quiet_ = 0;
    bool heard_ = false;
    double roomRMS_;
    int voicedFrames_ = 0;
    qsizetype preparedThrough_ = 0;
    int preparations_ = 0;
    std::optional<int> endpointMilliseconds_;
    qsizetype tailBytes_ = 0;
    std::uint32_t strongHistory_ = 0;
    std::uint32_t softHistory_ = 0;
    double level_ = 0;
};

} // namespace sollerin
