#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"
#include "platform/speech/Synthesis.h"

namespace sollerin {

class AudioPlayer;

// Says one text on the default output, for a session that has no avatar to follow it. It starts when it is made and
// falls silent when it is destroyed, which its callbacks may do. Main thread.
class DirectSpeech {
public:
    struct Callbacks {
        // A word of this many UTF-16 units begins.
        std::function<void(qsizetype length)> word;
        std::function<void(bool reachedEnd)> finished;
    };

    DirectSpeech(const QString& text, const SystemVoice& voice, Callbacks callbacks);
    ~DirectSpeech();

private:
    void play(std::optional<Speech> speech);
    void announceWord();

    Callbacks callbacks_;
    Speech speech_;
    std::size_t nextWord_ = 0;
    std::unique_ptr<AudioPlayer> player_;
    Timer wordTimer_;
    Lifetime lifetime_;
};

} // namespace sollerin
