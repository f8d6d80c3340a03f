#pragma once

#include "platform/speech/Synthesis.h"

namespace sollerin {

// What the lip-sync script is told about an utterance. Times are seconds from the start of its samples.
struct SpeechAnalysis {
    struct Word {
        double time = 0;
        QString text;
        bool endsQuestion = false;
        bool startsPhrase = false;
    };

    static constexpr int framesPerSecond = 100;

    std::vector<Word> words;
    // One value from 0 to 0.68 for each frame.
    std::vector<double> energy;
    double duration = 0;
    double onset = 0;
};

// None when nothing in the speech is audible. Without usable marks the words are spread over the voiced frames.
std::optional<SpeechAnalysis> analyse(const QString& text, const Speech& speech);

} // namespace sollerin
