#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace sollerin {

// Recognises English speech on this machine. Loading takes a moment and some memory, so a process keeps one; each
// call takes one whole utterance of 16 kHz mono sound and blocks. For one thread at a time.
class Recognizer {
public:
    using Samples = std::span<const std::int16_t>;

    static constexpr int sampleRate = 16'000;

    struct Transcript {
        // Lower-case words without punctuation; expected words keep the spelling that they were given in.
        QString text;
        // The mean probability of the words, from 0 to 1.
        double confidence = 0;
    };

    // Whether the speech model is on this machine.
    static bool installed();

    // Null when the model cannot be loaded.
    static std::unique_ptr<Recognizer> load();

    virtual ~Recognizer() = default;

    // Makes names and other rare words likely enough to turn up in transcripts, whether a dictionary has them or not.
    virtual void expect(const QStringList& phrases) = 0;

    // Free speech. Silence gives an empty text; nothing means that the engine failed.
    virtual std::optional<Transcript> transcribe(Samples samples) = 0;

    // Which of the phrases the whole utterance is. Other speech, noise and silence are none of them. A sentence that
    // differs by a sound or two may pass for a phrase: list it too where that matters.
    virtual std::optional<QString> match(Samples samples, const QStringList& phrases) = 0;
};

} // namespace sollerin
