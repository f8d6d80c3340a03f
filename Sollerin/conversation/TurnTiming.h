#pragma once

#include <QString>

#include <map>
#include <optional>

namespace sollerin {

// Whole milliseconds by name: "voiceInMs", "pauseMs", "asrMs", "chatMs", "voiceMs" and "reviewMs".
using TimingMetrics = std::map<QString, int>;

// The moments of one question and its reply, in seconds of uptime.
struct TurnTiming {
    using Moment = std::optional<double>;

    // The milliseconds of silence that ended the user's speech.
    std::optional<int> endSilence;
    // Known only where the first audio can be measured: in a personal chat on this machine's own devices.
    Moment speechEnd;
    Moment decodeStart;
    Moment decoded;
    Moment checkStarted;
    Moment chatStart;
    Moment generationStart;
    // The seconds that the user spent on review sheets.
    double reviewTime = 0;

    TimingMetrics metrics(Moment ready, Moment firstAudio) const;
};

QString timingLine(const TimingMetrics& metrics);

} // namespace sollerin
