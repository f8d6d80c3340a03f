/*
 * Turns the moments of one turn into whole milliseconds and formats them as a line for display. An
 * interval that lacks an end, runs backwards or exceeds the limit is left out rather than shown as
 * zero.
 */
#include "Sollerin/conversation/TurnTiming.h"

#include <QStringList>

#include <cmath>

namespace sollerin {
namespace {

constexpr int maxIntervalSeconds = 300;

constexpr std::pair<const char*, const char*> labels[] = {
    {"voiceInMs", "Voice in ~"}, {"pauseMs", "Pause"}, {"asrMs", "Recognition"},
    {"chatMs", "Chat"},          {"voiceMs", "Prep"},  {"reviewMs", "Review"},
};

} // namespace

TimingMetrics TurnTiming::metrics(Moment ready, Moment firstAudio) const
{
    TimingMetrics metrics;
    const auto measure = [&](const char* key, Moment start, Moment end) {
        // From 12.0 to 13.25 seconds gives 1250, which timingLine prints as "1.25 s".
        if (start && end && *start >= 0 && *end - *start >= 0 && *end - *start <= maxIntervalSeconds)
            metrics[key] = static_cast<int>(std::lround((*end - *start) * 1000));
    };

    if (endSilence && *endSilence >= 0 && *endSilence <= maxIntervalSeconds * 1000)
        metrics["pauseMs"] = *endSilence;
    measure("asrMs", decodeStart, decoded);
    measure("chatMs", chatStart, generationStart);
    measure("voiceMs", generationStart, ready);
    // Time spent reviewing would inflate the wait for the voice, so voiceInMs is given only
    // without a review. An empty firstAudio compares below ready and drops it too.
    if (reviewTime > 0)
        measure("reviewMs", 0, reviewTime);
    else if (metrics.contains("voiceMs") && ready <= firstAudio)
        measure("voiceInMs", speechEnd, firstAudio);
    return metrics;
}

QString timingLine(const TimingMetrics& metrics)
{
    QStringList pieces;
    // The order of labels sets the order of the line; the map would sort by key.
    for (const auto& [key, label] : labels) {
        if (const auto metric = metrics.find(key); metric != metrics.end())
            pieces << QString::asprintf("%s %.2f s", label, metric->second / 1000.0);
    }
    return pieces.join("  ·  ");
}

} // namespace sollerin
