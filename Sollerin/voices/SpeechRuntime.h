#pragma once

#include "Sollerin/voices/VoiceEngine.h"
#include "platform/core/ChildProcess.h"

namespace sollerin {

// Where the workers of the neural engines are: the speech runtime that the user installed, and our own worker, which
// speaks in its place.
struct SpeechRuntime {
    struct Launch {
        VoiceEngine engine;
        LocalHost host;
        bool prime = false;
    };

    static const SpeechRuntime& current();

    bool speaks(VoiceEngine engine) const;
    // The sandboxed worker, not yet launched; none when nothing speaks for that engine.
    std::optional<Command> worker(const Launch& launch) const;

    QString runtime() const { return release + "/voice-runtime/bin/python3"; }
    QString packs() const { return release + "/voice-models"; }
    QString script() const;
    bool hasModel(VoiceEngine engine) const;

    QString release;
    QString root;
    QString bundledWorker;
};

} // namespace sollerin
