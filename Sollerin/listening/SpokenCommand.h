#pragma once

#include <QByteArray>

#include <optional>

namespace sollerin {

// Collects one short utterance that was spoken over a reply, as 16 kHz mono 16-bit PCM.
class SpokenCommand {
public:
    struct Progress {
        bool ended = false;
        // A WAV, unless the utterance was too short or too long to be a command.
        std::optional<QByteArray> clip;
    };

    ~SpokenCommand() { wipe(); }

    bool collecting() const { return overflow_ || !pcm_.isEmpty(); }
    Progress append(QByteArrayView pcm);

private:
    void wipe();

    QByteArray pcm_;
    qsizetype processed_ = 0;
    int voice_ = 0;
    int quiet_ = 0;
    bool overflow_ = false;
};

} // namespace sollerin
