#pragma once

#include "platform/core/ChildProcess.h"

#include <QTemporaryFile>

#include <cstdint>
#include <vector>

namespace sollerin {

// The text in one of Flite's voices ("slt", "rms" or "awb"), as 16 kHz mono samples.
std::vector<std::int16_t> spoken(const QString& text, const QString& voice = "rms");

// The same as a WAV file.
QByteArray spokenWav(const QString& text, const QString& voice = "rms");

// Somebody who says one thing into the test desktop's microphone, starting at once.
class Talker {
public:
    explicit Talker(const QString& text, const QString& voice = "rms");

    bool hasFinished() const { return !player_.isRunning(); }

private:
    QTemporaryFile sound_;
    ChildProcess player_;
};

} // namespace sollerin
